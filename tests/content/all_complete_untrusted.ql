// Outside the localTrusted sandbox no object hears "allComplete".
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

        public function Main() {
            addEventListener("allComplete", function(e:Event):void { trace("allComplete"); });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete");
            });
            loader.loadBytes(new PngBytes());
        }
    }
}
