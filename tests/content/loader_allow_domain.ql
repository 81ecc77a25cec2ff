// A movie of another site (127.0.0.2, this loopback peer's port) and its
// loader (127.0.0.1, the same port) allow each other's host by name, no
// port given: each then reaches the other's content, whatever port either
// came from, and the movie's "added" events reach the loader's listener.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            var port:String = loaderInfo.url.split("/")[2].split(":")[1];
            Security.allowDomain("127.0.0.2");
            var loader:Loader = new Loader();
            // What is added inside the loaded movie, and the movie itself,
            // bubble up to the loader.
            loader.addEventListener(Event.ADDED, function(e:Event):void {
                if (e.target != loader) trace("the loader heard added of " + e.target.name);
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                trace("done");
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("childAllowsParent " + loader.contentLoaderInfo.childAllowsParent + ", parentAllowsChild " +
                      loader.contentLoaderInfo.parentAllowsChild);
                try {
                    trace("its content's first child " + Sprite(loader.content).getChildAt(0).name);
                } catch (e:Error) {
                    trace("its content: " + e.name + " " + e.errorID);
                }
                trace("done");
            });
            loader.load(new URLRequest("http://127.0.0.2:" + port + "/files/loader_allow_domain_child.qvf"));
            addChild(loader);
        }
    }
}
