package {
    import vantel.display.BitmapData;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    // Single pixels and a whole-bitmap block of a 1024 x 768 BitmapData,
    // the loops pixels_bench.js runs over a Uint32Array in Node.js.
    public class PixelsBench {
        static var bitmap: BitmapData;
        static var whole: Rectangle;

        public static function setUp(n: int): Number {
            bitmap = new BitmapData(1024, 768, true, 0x80402010);
            whole = bitmap.rect;
            return n;
        }

        // n calls of setPixel32, row after row.
        public static function setLoop(n: int): Number {
            var b: BitmapData = bitmap;
            for (var i: int = 0; i < n; i++) b.setPixel32(i & 1023, (i >> 10) % 768, 0xFF000000 | i);
            return n;
        }

        public static function getLoop(n: int): Number {
            var b: BitmapData = bitmap;
            var sum: uint = 0;
            for (var i: int = 0; i < n; i++) sum += b.getPixel32(i & 1023, (i >> 10) % 768);
            return sum;
        }

        public static function getPixelsOnce(n: int): Number {
            var bytes: ByteArray = bitmap.getPixels(whole);
            return bytes.length;
        }
    }
}
