// Loader.load of URLs beside the content: an image and a content file by
// relative URLs, each with "open", "progress", "init" and "complete" in
// that order; a missing file ends in ioError 2035 with its URL; close
// while the stream runs ends the load quietly, close after it 2029; with
// "onLoad" decoding the image's content stays null until it is decoded,
// then "init" and "complete" come together, a frame later than by demand;
// a load that asks for a policy file of local content is granted its
// bytes; a request's members read back as set.
package {
    import vantel.display.Bitmap;
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.system.LoaderContext;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var step:int = 0;
        private var frame:int = 0;

        public function Main() {
            var request:URLRequest = new URLRequest();
            trace("new request: " + request.url + " " + request.method + " " + request.data + " " +
                  request.contentType + " " + request.requestHeaders.length);
            var headers:Array = [new URLRequestHeader("X-A", "1")];
            request.requestHeaders = headers;
            headers.push(new URLRequestHeader("X-B", "2"));
            trace("headers copied: " + request.requestHeaders.length);
            request.method = "post";
            for each (var method:String in ["Get", "PUT", "a b", ""]) {
                try {
                    request.method = method;
                } catch (e:Error) {
                    trace("method '" + method + "': " + e.errorID);
                }
            }
            trace("method " + request.method);

            var info:LoaderInfo = loader.contentLoaderInfo;
            for each (var type:String in ["open", "httpStatus", "unload"])
                info.addEventListener(type, function(e:Event):void { trace(e.type); });
            info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal);
            });
            info.addEventListener(Event.INIT, onInit);
            info.addEventListener(Event.COMPLETE, onComplete);
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                var at:int = e.text.lastIndexOf("/");
                trace("ioError " + e.errorID + " " + e.text.substring(at + 1));
                next();
            });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
            });
            loader.load(new URLRequest("red6x4.png"));
            trace("load returned, content " + loader.content);
        }

        private function onInit(e:Event):void {
            var info:LoaderInfo = loader.contentLoaderInfo;
            trace("init at frame " + frame + ": " + info.contentType + " " + info.width + "x" + info.height +
                  ", content " + (loader.content is Bitmap ? "a Bitmap" : String(loader.content)));
            var at:int = info.url.lastIndexOf("/");
            trace("url ends " + info.url.substring(at + 1) + ", bytes " + (info.bytes != null));
        }

        private function onComplete(e:Event):void {
            trace("complete at frame " + frame);
            next();
        }

        private function next():void {
            step++;
            if (step == 1) {
                loader.load(new URLRequest("loaded_file.qvf"));
            } else if (step == 2) {
                loader.load(new URLRequest("missing.png"));
            } else if (step == 3) {
                try {
                    loader.close();
                } catch (e:Error) {
                    trace("close after the load: " + e.errorID);
                }
                loader.load(new URLRequest("red6x4.png"));
                loader.close();
                trace("closed while loading: content " + loader.content);
                step++;
                var context:LoaderContext = new LoaderContext(true);
                context.imageDecodingPolicy = "onLoad";
                loader.load(new URLRequest("tile3x2.png"), context);
                addEventListener(Event.ENTER_FRAME, watchHeld);
            } else {
                removeEventListener(Event.ENTER_FRAME, watchHeld);
                trace("done");
            }
        }

        private function watchHeld(e:Event):void {
            trace("frame " + frame + " content " + loader.content);
        }
    }
}
