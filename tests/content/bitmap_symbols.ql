// Classes bound to embedded images: a Bitmap subclass has the image (a
// lossless tag from a PNG, a GIF in an image tag), a BitmapData subclass
// has its pixels whatever its arguments say, and every instance gets its
// own copy; a Bitmap subclass bound to a sound is refused (2079).
package {
    import vantel.display.Bitmap;

    public class Picture extends Bitmap {}
}

package {
    import vantel.display.Bitmap;

    public class Animated extends Bitmap {}
}

package {
    import vantel.display.BitmapData;

    public class Tile extends BitmapData {
        public function Tile() {
            super(100, 100, false, 0);
        }
    }
}

package {
    import vantel.display.Bitmap;

    public class Noise extends Bitmap {}
}

package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            var picture: Picture = new Picture();
            trace("picture " + picture.bitmapData.width + " x " + picture.bitmapData.height + " " +
                  pixels(picture.bitmapData) + " transparent " + picture.bitmapData.transparent);
            var gif: Animated = new Animated();
            trace("gif " + gif.bitmapData.width + " x " + gif.bitmapData.height + " " + pixels(gif.bitmapData));
            var a: Tile = new Tile(), b: Tile = new Tile();
            a.setPixel32(0, 0, 0xFF123456);
            trace("tiles " + a.width + " x " + a.height + " " + a.getPixel32(0, 0).toString(16) + " " +
                  b.getPixel32(0, 0).toString(16) + " " + pixels(new Picture().bitmapData));
            try {
                new Noise();
            } catch (e: Error) {
                trace("sound " + e.errorID);
            }
        }

        private static function pixels(b: BitmapData): String {
            var out: Array = [];
            for (var y: int = 0; y < b.height; y++)
                for (var x: int = 0; x < b.width; x++) out.push(b.getPixel32(x, y).toString(16));
            return out.join(",");
        }
    }
}
