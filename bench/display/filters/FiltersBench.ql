package {
    import vantel.display.BitmapData;
    import vantel.filters.BlurFilter;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    // applyFilter of a blur (8, 8, quality 3) from script over a 1024 x 768
    // bitmap of 32-pixel squares, opaque blue on every other one and
    // transparent between.
    public class FiltersBench {
        static var source: BitmapData;
        static var dest: BitmapData;
        static var blur: BlurFilter;

        public static function setUp(side: int): Number {
            source = new BitmapData(1024, 768, true, 0);
            for (var y: int = 0; y < 768; y += side)
                for (var x: int = (y / side) % 2 * side; x < 1024; x += 2 * side)
                    source.fillRect(new Rectangle(x, y, side, side), 0xFF336699);
            dest = new BitmapData(1024, 768, true, 0);
            blur = new BlurFilter(8, 8, 3);
            return source.getPixel32(0, 0);
        }

        public static function applyBlur(n: int): Number {
            var origin: Point = new Point(0, 0);
            for (var i: int = 0; i < n; i++) dest.applyFilter(source, source.rect, origin, blur);
            return dest.getPixel32(512, 384);
        }
    }
}
