package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.system.LoaderContext;

    // A loader on the stage whose load events are traced; the tests start
    // its loads from C++, or from here through loadUrl.
    public class Main extends Sprite {
        public var loader:Loader = new Loader();

        public function Main() {
            addChild(loader);
            var info:LoaderInfo = loader.contentLoaderInfo;
            for each (var type:String in ["open", "unload"])
                info.addEventListener(type, function(e:Event):void { trace(e.type); });
            info.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                var headers:Array = [];
                for each (var header:URLRequestHeader in e.responseHeaders)
                    headers.push(header.name + "=" + header.value);
                trace("httpStatus " + e.status + " " + e.responseURL + " [" + headers.join(", ") + "]");
            });
            info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal);
            });
            info.addEventListener(Event.INIT, function(e:Event):void {
                trace("init " + info.contentType + " " + info.width + "x" + info.height);
            });
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete " + info.bytesLoaded + "/" + info.bytesTotal);
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " " + e.text);
            });
            info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID + " " + e.text);
            });
        }

        // A load of the URL from this content: asking for a policy file,
        // with a request header, or as a POST of a multipart body that
        // carries a file; with an image decoding policy.
        public function loadUrl(url:String, policyFile:Boolean, header:Boolean, upload:Boolean,
                                decoding:String = null):void {
            var request:URLRequest = new URLRequest(url);
            if (header)
                request.requestHeaders = [new URLRequestHeader("X-Asked", "1")];
            if (upload) {
                request.method = "POST";
                request.contentType = "multipart/form-data; boundary=AaB03x";
                request.data = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n" +
                               "x\r\n--AaB03x--\r\n";
            }
            var context:LoaderContext = new LoaderContext(policyFile);
            if (decoding != null)
                context.imageDecodingPolicy = decoding;
            loader.load(request, context);
        }
    }
}
