// Local content of the file-system sandbox loads a local movie of the same
// sandbox: nothing keeps it out, and the movie runs.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("sandbox " + Security.sandboxType);
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
                trace("complete, content " + (loader.content != null));
            });
            loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                function (e:SecurityErrorEvent):void { trace("security error " + e.errorID); });
            loader.load(new URLRequest("loader_local_sandboxes_child.qvf"));
            addChild(loader);
        }
    }
}
