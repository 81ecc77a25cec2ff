// Movies loaded by URL, as the content of 127.0.0.1 reaches them, on the
// real clock. Each runs in the security domain of the site it came from,
// with its own document class though its loader's has the same name, and
// reads its URL in its constructor: one of another site directly (also by
// a URL whose query comes before any path: the loader is told the site's
// root only, never the query), and one that its loader's own site
// redirects to another (which is of that other site, not of its loader's).
// None is the loader's to reach, nor its application domain.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var port:String;
        private var loads:Array;
        private static var made:int = 0;

        public function Main() {
            // Only the root's document class is made more than once here.
            if (made++ > 0) {
                trace("the loader's class runs in a loaded file");
                return;
            }
            port = loaderInfo.url.split("/")[2].split(":")[1];
            loads = [["another site", "127.0.0.2", "/files/loader_movie_loaded.qvf"],
                     ["another site, a query before any path", "127.0.0.2",
                      "?file=loader_movie_loaded.qvf&next=/a/b"],
                     ["its own site, redirected to another", "127.0.0.1",
                      "/moved?to=127.0.0.3&file=loader_movie_loaded.qvf"]];
            next();
        }

        private function next():void {
            if (loads.length == 0) {
                trace("done");
                return;
            }
            var load:Array = loads.shift();
            trace(load[0] + ":");
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                next();
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                var url:String = loader.contentLoaderInfo.url;
                trace("  its url " + url.split("/")[2].split(":")[0] + " " + url.split("/").pop() +
                      (url.indexOf("?") < 0 ? "" : ", with a query"));
                trace("  childAllowsParent " + loader.contentLoaderInfo.childAllowsParent + ", sameDomain " +
                      loader.contentLoaderInfo.sameDomain);
                try {
                    trace("  its domain " + loader.contentLoaderInfo.applicationDomain);
                } catch (e:Error) {
                    trace("  its domain: " + e.name + " " + e.errorID);
                }
                try {
                    trace("  content " + (loader.content != null));
                } catch (e:Error) {
                    trace("  content: " + e.name + " " + e.errorID);
                }
                try {
                    trace("  child at 0 " + (loader.getChildAt(0) != null));
                } catch (e:Error) {
                    trace("  child at 0: " + e.name + " " + e.errorID);
                }
                removeChild(loader);
                next();
            });
            loader.load(new URLRequest("http://" + load[1] + ":" + port + load[2]));
            addChild(loader);
        }
    }
}
