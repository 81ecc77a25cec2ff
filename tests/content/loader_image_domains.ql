// An image loaded by URL, as the content of 127.0.0.1 reaches it, on the
// real clock. Of its own site the loader reads it whole. From 127.0.0.2,
// whose master policy grants every domain, it is refused until a load asks
// for the policy file: Loader.content and BitmapData.draw raise 2122 and
// its bytes are refused with a securityError event 2121; loaded with
// checkPolicyFile it reads as of its own site. From 127.0.0.4, whose master
// policy grants nobody, checkPolicyFile brings 2123. Every other way to the
// image is refused alike: the loader's child by index or by name, the
// objects under a point; the "added" events of what goes into the loader
// reach its listener only for its own site's image. An image of the
// loader's own site that its server redirects to another is judged by the
// site it came from, its URL the final one, and by that site's policy
// files when the load asked for them, however late they arrive.
package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.DisplayObject;
    import vantel.display.DisplayObjectContainer;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.geom.Point;
    import vantel.net.URLRequest;
    import vantel.system.LoaderContext;

    public class Main extends Sprite {
        private var port:String;
        private var loads:Array;

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            loads = [["its own site", "127.0.0.1", "/files/red6x4.png", false],
                     ["another site", "127.0.0.2", "/files/red6x4.png", false],
                     ["another site, checkPolicyFile", "127.0.0.2", "/files/red6x4.png", true],
                     ["a site that grants nobody, checkPolicyFile", "127.0.0.4", "/files/red6x4.png", true],
                     ["its own site, redirected to another", "127.0.0.1", "/moved?to=127.0.0.8&file=red6x4.png",
                      false],
                     ["its own site, redirected to itself", "127.0.0.1", "/moved?to=127.0.0.1&file=red6x4.png",
                      false],
                     ["its own site, redirected to one that grants nobody, checkPolicyFile", "127.0.0.1",
                      "/moved?to=127.0.0.4&file=red6x4.png", true],
                     ["its own site, redirected to one that grants it, checkPolicyFile", "127.0.0.1",
                      "/moved?to=127.0.0.2&file=red6x4.png", true],
                     ["its own site, redirected to one whose policy is not known yet, checkPolicyFile",
                      "127.0.0.1", "/moved?to=127.0.0.3&file=red6x4.png", true]];
            next();
        }

        private function next():void {
            if (loads.length == 0) {
                trace("done");
                return;
            }
            var load:Array = loads.shift();
            var loader:Loader = new Loader();
            loader.addEventListener(Event.ADDED, function(e:Event):void {
                // What goes into the loader, as it goes in.
                if (e.target == loader) return;
                trace("  added " + e.target);
                var frame:DisplayObjectContainer = e.target as DisplayObjectContainer;
                if (frame) attempt("  its first child", function():String {
                    var first:DisplayObject = frame.getChildAt(0);
                    return first + ((first is Bitmap) ? " " + pixelOf(first as Bitmap) : "");
                });
                if (e.target is Bitmap) attempt("  its pixels", function():String {
                    return pixelOf(e.target as Bitmap);
                });
            });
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
                removeChild(loader);
                next();
            });
            var url:String = "http://" + load[1] + ":" + port + load[2];
            loader.load(new URLRequest(url), new LoaderContext(load[3]));
            addChild(loader);
        }

        // Each way shows the pixel at (2, 2), or the error that refused it.
        private function attempt(what:String, way:Function):void {
            try {
                trace("  " + what + ": " + way());
            } catch (e:Error) {
                trace("  " + what + ": " + e.name + " " + e.errorID);
            }
        }

        private static function pixelOf(bitmap:Bitmap):String {
            return bitmap.bitmapData.getPixel32(2, 2).toString(16);
        }

        private function reach(what:String, loader:Loader):void {
            trace(what + ": childAllowsParent " + loader.contentLoaderInfo.childAllowsParent);
            attempt("its url", function():String {
                var url:String = loader.contentLoaderInfo.url;
                return url.split("/")[2].split(":")[0] + " " + url.split("/").pop();
            });
            attempt("content", function():String {
                return loader.content.width + "x" + loader.content.height;
            });
            attempt("its info's content", function():String {
                return String(loader.contentLoaderInfo.content != null);
            });
            var pixels:BitmapData = new BitmapData(6, 4, true, 0);
            attempt("draw", function():String {
                try {
                    pixels.draw(loader);
                } finally {
                    trace("  pixel drawn " + pixels.getPixel32(2, 2).toString(16));
                }
                return "drawn";
            });
            trace("  children " + loader.numChildren);
            attempt("child at 0", function():String {
                return pixelOf(loader.getChildAt(0) as Bitmap);
            });
            // Its name is one the player made: each is tried in turn.
            attempt("child by name", function():String {
                for (var i:int = 0; i < 1000; i++) {
                    var named:DisplayObject = loader.getChildByName("instance" + i);
                    if (named) return pixelOf(named as Bitmap);
                }
                return "none";
            });
            var under:Array = getObjectsUnderPoint(new Point(2, 2));
            trace("  under the point " + under.length + ", inaccessible ones " +
                  areInaccessibleObjectsUnderPoint(new Point(2, 2)));
            attempt("the bitmap under the point", function():String {
                return under.length ? pixelOf(under[0] as Bitmap) : "none";
            });
            trace("  bytes " + (loader.contentLoaderInfo.bytes != null));
        }
    }
}
