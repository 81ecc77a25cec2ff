// The shell on the real clock (--shell --real-clock): a URL load from a
// loopback HTTP peer ends in its status and its bytes, and a missing file
// in ioError 2035 after its 404.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var base: String;

        public function Main() {
            base = "http://127.0.0.1:" + loaderInfo.url.split("?port=")[1] + "/";
            load(["text", "missing"]);
        }

        private function load(paths: Array): void {
            if (paths.length == 0) {
                trace("done");
                return;
            }
            const path: String = paths.shift();
            var loader: URLLoader = new URLLoader();
            loader.addEventListener(HTTPStatusEvent.HTTP_STATUS, function (e: HTTPStatusEvent): void {
                trace(path + ": status " + e.status);
            });
            loader.addEventListener(Event.COMPLETE, function (e: Event): void {
                trace(path + ": complete \"" + loader.data + "\"");
                load(paths);
            });
            loader.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace(path + ": " + e.type + " " + e.errorID);
                load(paths);
            });
            loader.load(new URLRequest(base + path));
        }
    }
}
