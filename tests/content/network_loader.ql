// Loader.load over HTTP from a loopback peer, on the real clock: an image
// and a content file beside the content's own URL, then a missing file,
// which ends in ioError 2035 after its status 404.
package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var names:Array = ["red6x4.png", "loaded_file.qvf", "missing.png"];

        public function Main() {
            next();
        }

        private function next():void {
            if (names.length == 0) {
                trace("done");
                return;
            }
            var name:String = names.shift();
            var loader:Loader = new Loader();
            var info:LoaderInfo = loader.contentLoaderInfo;
            info.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace(name + ": status " + e.status);
            });
            info.addEventListener(Event.INIT, function(e:Event):void {
                trace(name + ": init " + info.contentType + " " + info.width + "x" + info.height);
            });
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace(name + ": complete, " + info.bytesLoaded + " bytes");
                next();
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(name + ": " + e.type + " " + e.errorID);
                next();
            });
            loader.load(new URLRequest(name));
        }
    }
}
