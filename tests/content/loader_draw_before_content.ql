// A loader drawn before its content is there, right after its load
// started, as the content of 127.0.0.1 draws it. Loading an image of its
// own site it draws (nothing yet); loading one of 127.0.0.2 without a
// policy file it holds only a URL the drawing content may not read, and
// the draw is refused with 2123 naming that URL; a load of no URL that
// asked for policy files holds nothing from a source that may not be read,
// refused naming "unknown URL". Once loaded, the first one draws its red.
// A developer's player, so that the errors' messages name the URLs.
package {
    import vantel.display.BitmapData;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.system.LoaderContext;

    public class Main extends Sprite {
        private var port:String;
        private var loads:Array;
        private var busy:Boolean = false;

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            loads = [["its own site", "http://127.0.0.1:" + port + "/files/red6x4.png", false],
                     ["another site", "http://127.0.0.2:" + port + "/files/red6x4.png", false],
                     ["no URL, checkPolicyFile", null, true]];
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                if (busy) return;
                if (loads.length == 0) {
                    trace("done");
                    removeEventListener(Event.ENTER_FRAME, arguments.callee);
                    return;
                }
                start(loads.shift());
            });
        }

        private function start(load:Array):void {
            busy = true;
            var loader:Loader = new Loader();
            var info:Object = loader.contentLoaderInfo;
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("  complete: " + draw(loader));
                busy = false;
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("  ioError " + e.errorID);
                busy = false;
            });
            info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {});
            addChild(loader);
            var request:URLRequest = load[1] ? new URLRequest(load[1]) : new URLRequest();
            loader.load(request, new LoaderContext(load[2]));
            trace(load[0] + ": " + draw(loader));
        }

        // The pixel at (2, 2) of the drawn loader, or what refused the draw
        // and whether its message names the image's URL or an unknown one.
        private function draw(loader:Loader):String {
            var pixels:BitmapData = new BitmapData(6, 4, true, 0);
            try {
                pixels.draw(loader);
            } catch (e:Error) {
                return e.name + " " + e.errorID + ", names the image " +
                       (e.message.indexOf("127.0.0.2:" + port + "/files/red6x4.png") >= 0) +
                       ", names an unknown URL " + (e.message.indexOf("unknown URL") >= 0);
            }
            return "drawn " + pixels.getPixel32(2, 2).toString(16);
        }
    }
}
