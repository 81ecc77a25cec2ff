// An image loaded by URL, as the content of 127.0.0.1 reaches it, on the
// real clock. Of its own site the loader reads it whole. From 127.0.0.2,
// whose master policy grants every domain, it is refused until a load asks
// for the policy file: Loader.content and BitmapData.draw raise 2122 and
// its bytes are refused with a securityError event 2121; loaded with
// checkPolicyFile it reads as of its own site. From 127.0.0.4, whose master
// policy grants nobody, checkPolicyFile brings 2123.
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

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            loads = [["its own site", "127.0.0.1", false], ["another site", "127.0.0.2", false],
                     ["another site, checkPolicyFile", "127.0.0.2", true],
                     ["a site that grants nobody, checkPolicyFile", "127.0.0.4", true]];
            next();
        }

        private function next():void {
            if (loads.length == 0) {
                trace("done");
                return;
            }
            var load:Array = loads.shift();
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                next();
            });
            loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                                                      function(e:SecurityErrorEvent):void {
                trace("  securityError event " + e.errorID);
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                reach(load[0], loader);
                next();
            });
            var url:String = "http://" + load[1] + ":" + port + "/files/red6x4.png";
            loader.load(new URLRequest(url), new LoaderContext(load[2]));
            addChild(loader);
        }

        private function reach(what:String, loader:Loader):void {
            trace(what + ": childAllowsParent " + loader.contentLoaderInfo.childAllowsParent);
            try {
                trace("  content " + loader.content.width + "x" + loader.content.height);
            } catch (e:Error) {
                trace("  content: " + e.name + " " + e.errorID);
            }
            try {
                trace("  its info's content " + (loader.contentLoaderInfo.content != null));
            } catch (e:Error) {
                trace("  its info's content: " + e.name + " " + e.errorID);
            }
            var pixels:BitmapData = new BitmapData(6, 4, true, 0);
            try {
                pixels.draw(loader);
                trace("  drawn: " + pixels.getPixel32(2, 2).toString(16));
            } catch (e:Error) {
                trace("  draw: " + e.name + " " + e.errorID + ", pixel left " + pixels.getPixel32(2, 2));
            }
            trace("  bytes " + (loader.contentLoaderInfo.bytes != null));
        }
    }
}
