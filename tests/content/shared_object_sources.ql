// Content played as qlplay plays its sources: each play's content file is
// written into a new folder, and the second play's file is another (one
// pixel wider, as after an edit), yet both are taken to lie in the sources
// folder. So the second play reads the shared object the first flushed,
// and a relative URL loads the file beside the sources, which is not
// beside either content file. A file: URL keeps the local-with-file
// sandbox.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.SharedObject;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            const url: String = loaderInfo.url;
            trace("sandbox " + Security.sandboxType + ", from the sources: " +
                  (url.indexOf("file:") == 0 && url.lastIndexOf("/sources/shared_object_sources.qvf") > 0));
            var so: SharedObject = SharedObject.getLocal("counter");
            trace("runs before: " + so.data.runs);
            so.data.runs = (so.data.runs === undefined ? 0 : so.data.runs) + 1;
            trace("flush " + so.flush());
            var loader: URLLoader = new URLLoader();
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                trace("beside the sources: " + String(loader.data).replace(/\s+$/, ""));
            });
            loader.addEventListener(IOErrorEvent.IO_ERROR, function(e: IOErrorEvent): void {
                trace("not beside the sources: " + e.errorID);
            });
            loader.load(new URLRequest("shared_object_sources.txt"));
        }
    }
}
