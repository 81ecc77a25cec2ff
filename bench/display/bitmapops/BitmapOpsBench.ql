package {
    import vantel.display.BitmapData;
    import vantel.display.JPEGEncoderOptions;
    import vantel.display.PNGEncoderOptions;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    // A 1024 x 768 picture copied and encoded from script, for the
    // benchmark that sets the same work of pixman, libpng and libjpeg beside
    // it. The picture's formula is the benchmark's too.
    public class BitmapOpsBench {
        static var source: BitmapData;
        static var target: BitmapData;
        static var whole: Rectangle;
        static var origin: Point;

        public static function setUp(n: int): Number {
            source = new BitmapData(1024, 768, false, 0);
            target = new BitmapData(1024, 768, false, 0);
            for (var y: int = 0; y < 768; y++)
                for (var x: int = 0; x < 1024; x++)
                    source.setPixel(x, y, (x >> 2) << 16 | (y / 3) << 8 | ((x ^ y) & 0xFF));
            whole = source.rect;
            origin = new Point(0, 0);
            return n;
        }

        public static function copyOnce(n: int): Number {
            target.copyPixels(source, whole, origin);
            return target.getPixel(n & 1023, 0);
        }

        public static function pngOnce(n: int): Number {
            return source.encode(whole, new PNGEncoderOptions(n != 0)).length;
        }

        public static function jpegOnce(n: int): Number {
            return source.encode(whole, new JPEGEncoderOptions(n)).length;
        }
    }
}
