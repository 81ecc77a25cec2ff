// Code of the localTrusted sandbox hears "allComplete" once a content load
// has finished and "complete" went to its loader info: any object it
// listens on gets it, the loader info as target. Content of other
// sandboxes never does (all_complete_untrusted).
package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var listener:Sprite = new Sprite();

        public function Main() {
            listener.addEventListener("allComplete", function(e:Event):void {
                trace("allComplete, target the loader info " + (e.target == loader.contentLoaderInfo) +
                      ", current target the listener " + (e.currentTarget == listener));
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete");
            });
            loader.loadBytes(new PngBytes());
        }
    }
}
