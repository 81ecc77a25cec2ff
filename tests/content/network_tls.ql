// Loader.load over HTTPS from loopback peers that the test authority
// vouches for, on the real clock: an image and a content file beside the
// content's own URL; a redirect to the good peer loads, one to a peer
// whose certificate names another host, and one to a peer whose
// certificate has expired, end in ioError.
package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var urls:Array = ["red6x4.png", "loaded_file.qvf", "/good/tile3x2.png", "/wrong/red6x4.png",
                                  "/expired/red6x4.png"];

        public function Main() {
            next();
        }

        private function next():void {
            if (urls.length == 0) {
                trace("done");
                return;
            }
            var url:String = urls.shift();
            var loader:Loader = new Loader();
            var info:LoaderInfo = loader.contentLoaderInfo;
            info.addEventListener(Event.INIT, function(e:Event):void {
                trace(url + ": init " + info.contentType + " " + info.width + "x" + info.height);
            });
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace(url + ": complete, " + info.bytesLoaded + " bytes");
                next();
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(url + ": " + e.type + " " + e.errorID);
                next();
            });
            loader.load(new URLRequest(url));
        }
    }
}
