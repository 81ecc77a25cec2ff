// The content of a loaded image is a Bitmap of its size.
package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.display.Bitmap;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        public function Main() {
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                trace("content is a Bitmap: " + (loader.content is Bitmap));
                trace("size " + loader.content.width + "x" + loader.content.height);
            });
            loader.loadBytes(new PngBytes());
        }
    }
}
