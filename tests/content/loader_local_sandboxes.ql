// Local content that may use the network (--sandbox localWithNetwork) loads
// a local movie of the other local sandbox (local with the file system):
// the load is refused with security error 2140, and the movie never runs.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.system.Security;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            trace("sandbox " + Security.sandboxType);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void { trace("init"); });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void { trace("complete"); });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
                trace("io error " + e.errorID);
            });
            loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
                function (e:SecurityErrorEvent):void {
                    trace("security error " + e.errorID + ": " + e.text);
                });
            loader.load(new URLRequest("loader_local_sandboxes_child.qvf"));
            addChild(loader);
            var frames:int = 0;
            addEventListener(Event.ENTER_FRAME, function (e:Event):void {
                if (++frames == 8) trace("content " + (loader.content != null) + ", done");
            });
        }
    }
}
