// A movie of another site (127.0.0.2, whose policy file grants every site)
// imported into this content's security domain: what its frames place is
// added under the loader, and the "added" events reach the loader's
// listener.
package {
    import vantel.display.Loader;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.system.LoaderContext;
    import vantel.system.SecurityDomain;

    public class Main extends Sprite {
        public function Main() {
            var port:String = loaderInfo.url.split("/")[2].split(":")[1];
            var loader:Loader = new Loader();
            var heard:Boolean = false;
            loader.addEventListener(Event.ADDED, function(e:Event):void {
                if (heard || !(e.target is Shape)) return;
                heard = true;
                trace("the loader heard added of a shape of its content: " + (e.target.parent == loader.content));
                trace("done");
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                trace("done");
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete, sameDomain " + loader.contentLoaderInfo.sameDomain);
            });
            loader.load(new URLRequest("http://127.0.0.2:" + port + "/files/loaded_frames.qvf"),
                        new LoaderContext(true, null, SecurityDomain.currentDomain));
            addChild(loader);
        }
    }
}
