// Loader.load from remote content: a file URL is refused at once with
// SecurityError 2148; a relative URL names a file of the content's own site
// (which the local files cannot serve: ioError 2035 with its URL); what asks
// more than reading from another site (a file URL of a network host,
// request headers, a POST of a multipart body with a file) is refused as an
// event after the check, 2048, 2170 and 2049, and never opens.
package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var requests:Array = [];

        public function Main() {
            var info:LoaderInfo = loader.contentLoaderInfo;
            info.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " " + e.text);
                next();
            });
            info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID);
                next();
            });
            try {
                loader.load(new URLRequest("file:///tmp/pic.png"));
            } catch (e:Error) {
                trace("file URL: " + e.errorID);
            }
            requests.push(new URLRequest("pic.png"));
            requests.push(new URLRequest("file://server/share/pic.png"));
            var headers:URLRequest = new URLRequest("http://b.example.com/pic.png");
            headers.requestHeaders = [new URLRequestHeader("X-Asked", "1")];
            requests.push(headers);
            var upload:URLRequest = new URLRequest("http://b.example.com/up");
            upload.method = "POST";
            upload.contentType = "multipart/form-data; boundary=AaB03x";
            upload.data = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nx\r\n" +
                          "--AaB03x--\r\n";
            requests.push(upload);
            // The same body without a file part needs no check: the stream
            // starts (and cannot be served here).
            var plain:URLRequest = new URLRequest("http://b.example.com/form");
            plain.method = "POST";
            plain.contentType = "multipart/form-data; boundary=AaB03x";
            plain.data = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--AaB03x--\r\n";
            requests.push(plain);
            next();
        }

        private function next():void {
            if (requests.length == 0) {
                trace("done");
                return;
            }
            loader.load(requests.shift());
        }
    }
}
