// A JPEG XR file whose header is sound but one byte of its coded image is
// changed (jxr_corrupt.jxr: jxr_picture.jxr with byte 310 set to 48), which
// the JPEG XR library's decoder crashes on: the loader still reports INIT,
// the picture has no pixels (its bitmap data is invalid, as for any image
// that does not decode), and the player goes on to show the sound picture
// after it.
package {
    import vantel.utils.ByteArray;

    public class CorruptBytes extends ByteArray {}
}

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
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private function load(name:String, bytes:ByteArray, then:Function):void {
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                trace(name + ": init");
                try {
                    var shown:Bitmap = loader.content as Bitmap;
                    if (!shown || !shown.bitmapData) {
                        trace(name + ": no bitmap");
                    } else {
                        trace(name + ": size " + shown.bitmapData.width + " x " + shown.bitmapData.height +
                              ", (7, 3) " + shown.bitmapData.getPixel32(7, 3).toString(16));
                    }
                } catch (error:Error) {
                    trace(name + ": " + error);
                }
                if (then != null) then();
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(name + ": io error " + e.text);
                if (then != null) then();
            });
            loader.loadBytes(bytes);
        }

        public function Main() {
            load("corrupt", new CorruptBytes(), function():void {
                load("sound", new PictureBytes(), null);
            });
        }
    }
}
