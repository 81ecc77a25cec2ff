// A JPEG XR file loaded as an image (jxr_picture.jxr of qtf_fixtures.py, a
// lossless 8 x 4 picture whose pixel (x, y) is blue 30 x, green 60 y, red
// 200): a Bitmap of its size whose pixels are the ones encoded, opaque.
package {
    import vantel.utils.ByteArray;

    public class PictureBytes extends ByteArray {}
}

package {
    import vantel.display.Bitmap;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;

    public class Main extends Sprite {
        public function Main() {
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                var shown:Bitmap = loader.content as Bitmap;
                trace("size " + shown.bitmapData.width + " x " + shown.bitmapData.height +
                      ", transparent " + shown.bitmapData.transparent);
                var wrong:int = 0;
                for (var y:int = 0; y < 4; y++)
                    for (var x:int = 0; x < 8; x++)
                        if (shown.bitmapData.getPixel32(x, y) != uint(0xFF000000 | 200 << 16 | (60 * y) << 8 | 30 * x))
                            wrong++;
                trace("pixels not as encoded: " + wrong);
                trace("(7, 3) " + shown.bitmapData.getPixel32(7, 3).toString(16));
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("io error");
            });
            loader.loadBytes(new PictureBytes());
        }
    }
}
