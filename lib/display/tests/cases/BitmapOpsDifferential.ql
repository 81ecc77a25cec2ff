package {
    import vantel.display.BitmapData;
    import vantel.geom.ColorTransform;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    // Copies, merges and colour transforms of opaque bitmaps whose pixels
    // differential/bitmap_ops.py works out again from the integer formulas;
    // its output must be this case's expected output.
    public class BitmapOpsDifferential {
        static const W: int = 16;
        static const H: int = 12;

        static function source(): BitmapData {
            var b: BitmapData = new BitmapData(W, H, false, 0);
            for (var y: int = 0; y < H; y++)
                for (var x: int = 0; x < W; x++)
                    b.setPixel(x, y, ((x * 37 + y * 11) & 255) << 16 | ((x * 5 + y * 71) & 255) << 8 | ((x * x + y) & 255));
            return b;
        }

        static function destination(): BitmapData {
            var b: BitmapData = new BitmapData(W, H, false, 0);
            for (var y: int = 0; y < H; y++)
                for (var x: int = 0; x < W; x++)
                    b.setPixel(x, y, ((x * 13) & 255) << 16 | ((y * 17) & 255) << 8 | (((x + y) * 3) & 255));
            return b;
        }

        static function dump(name: String, b: BitmapData): void {
            var out: Array = [];
            for (var y: int = 0; y < H; y++)
                for (var x: int = 0; x < W; x++) out.push(("00000" + b.getPixel(x, y).toString(16)).substr(-6));
            trace(name + " " + out.join(""));
        }

        public static function main(): void {
            var copies: Array = [[0, 0, 16, 12, 0, 0], [2, 3, 5, 4, 9, 1], [-3, -2, 8, 6, 4, 5],
                                 [10, 8, 10, 10, -4, -6], [1.5, 2.5, 4.4, 3.6, 7.9, -1.2]];
            for each (var c: Array in copies) {
                var d: BitmapData = destination();
                d.copyPixels(source(), new Rectangle(c[0], c[1], c[2], c[3]), new Point(c[4], c[5]));
                dump("copy " + c.join(","), d);
            }
            var merges: Array = [[0, 0, 0, 0], [256, 256, 256, 256], [13, 128, 200, 77], [255, 1, 129, 0]];
            for each (var m: Array in merges) {
                var e: BitmapData = destination();
                e.merge(source(), new Rectangle(1, 1, 12, 9), new Point(2, 0), m[0], m[1], m[2], m[3]);
                dump("merge " + m.join(","), e);
            }
            var transforms: Array = [[0.3, 1.5, 0.75, 1, -20, 30, 300, 0], [2, 0, 1, 1, 0, 0, -100, 0],
                                     [1.003, 0.5, 0.25, 1, 0.9, -0.9, 7.7, 0]];
            for each (var t: Array in transforms) {
                var f: BitmapData = source();
                f.colorTransform(new Rectangle(2, 1, 11, 9),
                                 new ColorTransform(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]));
                dump("colorTransform " + t.join(","), f);
            }
        }
    }
}
