package {
    import vantel.display.BitmapData;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class BitmapEffectCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return e.toString();
            }
            return "no error";
        }

        static function hex(v: uint): String {
            return "0x" + v.toString(16).toUpperCase();
        }

        static function countDifferent(a: BitmapData, colour: uint): int {
            var n: int = 0;
            for (var y: int = 0; y < a.height; y++)
                for (var x: int = 0; x < a.width; x++)
                    if (a.getPixel32(x, y) != colour) n++;
            return n;
        }

        public static function main(): void {
            var origin: Point = new Point(0, 0);

            // noise: low above high uses low for both.
            var n: BitmapData = new BitmapData(4, 4, false, 0);
            n.noise(7, 200, 100, 7, false);
            trace("noise 200..100", hex(n.getPixel(0, 0)), hex(n.getPixel(3, 3)));
            n.noise(7, 300, 400, 1, true);
            trace("noise grey above 255", hex(n.getPixel(2, 1)));
            var p: BitmapData = new BitmapData(8, 8, false, 0);
            p.perlinNoise(4, 4, 2, 3, false, true, 7, false, [new Point(1, 2), "not a point"]);
            trace("perlinNoise changes pixels", countDifferent(p, 0xFF000000) > 0);

            // pixelDissolve.
            var d: BitmapData = new BitmapData(4, 4, false, 0x000000);
            var src: BitmapData = new BitmapData(4, 4, false, 0xFFFFFF);
            var next: int = d.pixelDissolve(src, d.rect, origin, 5, 0);
            trace("dissolve 0 pixels", next, countDifferent(d, 0xFF000000), hex(d.getPixel(0, 0)));
            trace("dissolve seed 0", d.pixelDissolve(src, d.rect, origin, 0, 0) != 0);
            var all: BitmapData = new BitmapData(4, 4, false, 0x000000);
            all.pixelDissolve(src, all.rect, origin, 1, 15);
            trace("dissolve every pixel", countDifferent(all, 0xFFFFFFFF));
            var self: BitmapData = new BitmapData(4, 4, false, 0x000000);
            self.pixelDissolve(self, self.rect, origin, 1, 3, 0xFF00FF00);
            trace("dissolve onto itself fills", countDifferent(self, 0xFF000000));
            trace("dissolve negative", errorOf(function (): void { d.pixelDissolve(src, d.rect, origin, 1, -1); }));
            var line: BitmapData = new BitmapData(4, 1, false, 0x000000);
            line.pixelDissolve(src, line.rect, origin, 1, 3);
            trace("dissolve one row", countDifferent(line, 0xFF000000));

            // threshold.
            var t: BitmapData = new BitmapData(3, 2, false, 0x102030);
            var source: BitmapData = new BitmapData(3, 2, false, 0x102030);
            source.setPixel(0, 0, 0x405060);
            trace("threshold =", errorOf(function (): void { t.threshold(source, t.rect, origin, "=", 0); }));
            trace("threshold null op", errorOf(function (): void { t.threshold(source, t.rect, origin, null, 0); }));
            trace("threshold >= 0 mask 0", t.threshold(source, t.rect, origin, ">=", 0, 0xFF0000FF, 0));
            trace("passing pixels", hex(t.getPixel32(2, 1)));
            var u: BitmapData = new BitmapData(3, 2, false, 0);
            trace("threshold >", u.threshold(source, u.rect, origin, ">", 0xFF300000, 0xFFFFFFFF, 0xFFFF0000, true),
                  hex(u.getPixel32(0, 0)), hex(u.getPixel32(1, 0)));
            var o: BitmapData = new BitmapData(1, 1, false, 0);
            o.threshold(source, o.rect, origin, "!=", 0, 0x80FF0000);
            trace("opaque receiver stores premultiplied colour", hex(o.getPixel32(0, 0)));

            // paletteMap with a ten-entry red table.
            var pm: BitmapData = new BitmapData(2, 1, true, 0);
            pm.setPixel32(0, 0, 0xFF051122);
            pm.setPixel32(1, 0, 0xFF801122);
            var table: Array = [];
            for (var i: int = 0; i < 10; i++) table.push(i << 16 | 0);
            table[5] = 0x00AA0000;
            pm.paletteMap(pm, pm.rect, origin, table);
            trace("paletteMap", hex(pm.getPixel32(0, 0)), hex(pm.getPixel32(1, 0)));
            var carry: BitmapData = new BitmapData(1, 1, false, 0x000010);
            carry.paletteMap(carry, carry.rect, origin, null, null, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1F0]);
            trace("paletteMap sum carries", hex(carry.getPixel32(0, 0)));

            // floodFill.
            var f: BitmapData = new BitmapData(5, 5, false, 0xFFFFFF);
            for (var k: int = 0; k < 5; k++) f.setPixel(2, k, 0);
            f.floodFill(-1, 0, 0xFF0000);
            trace("floodFill outside", countDifferent(f, 0xFFFFFFFF));
            f.floodFill(0, 0, 0xFF0000);
            trace("floodFill left half", countDifferent(f, 0xFFFFFFFF), hex(f.getPixel(1, 4)), hex(f.getPixel(3, 0)));
            var tf: BitmapData = new BitmapData(2, 2, true, 0);
            tf.floodFill(1, 1, 0x80FF0000);
            trace("floodFill transparent", hex(tf.getPixel32(0, 0)));
            // A checkerboard hanging from a white top row: many short spans
            // pending at once; the fill completes and writes nothing outside.
            var board: BitmapData = new BitmapData(400, 400, false, 0xFFFFFF);
            for (var by: int = 1; by < 400; by++)
                for (var bx: int = (by & 1); bx < 400; bx += 2) board.setPixel(bx, by, 0);
            board.floodFill(0, 0, 0x00FF00);
            trace("checkerboard fill", hex(board.getPixel(399, 0)), hex(board.getPixel(1, 1)), hex(board.getPixel(0, 1)));

            // getColorBoundsRect.
            var g: BitmapData = new BitmapData(6, 5, false, 0);
            g.setPixel(1, 2, 0xFF);
            g.setPixel(4, 3, 0xFF);
            trace("bounds of blue", g.getColorBoundsRect(0xFFFFFFFF, 0xFF0000FF));
            trace("bounds of not black", g.getColorBoundsRect(0xFFFFFF, 0, false));
            trace("bounds of none", g.getColorBoundsRect(0xFFFFFFFF, 0xFF00FF00));

            // compare.
            var c1: BitmapData = new BitmapData(10, 10, true, 0x80FF0000);
            trace("compare equal", c1.compare(c1.clone()));
            trace("compare widths", c1.compare(new BitmapData(11, 10)), "heights", c1.compare(new BitmapData(10, 11)));
            c1.fillRect(c1.rect, 0xFFFF0000);
            var c2: BitmapData = c1.clone();
            c2.setPixel32(1, 1, 0xFFFE0102);
            c2.setPixel32(2, 2, 0x40FF0000);
            var diff: BitmapData = c1.compare(c2) as BitmapData;
            trace("compare difference", hex(diff.getPixel32(1, 1)), hex(diff.getPixel32(2, 2)), hex(diff.getPixel32(0, 0)));
            trace("compare null", errorOf(function (): void { c1.compare(null); }));

            // hitTest.
            var h: BitmapData = new BitmapData(10, 10, false, 0);
            trace("point on right edge", h.hitTest(new Point(0, 0), 0, new Point(10, 5)),
                  "past it", h.hitTest(new Point(0, 0), 0, new Point(11, 5)));
            var ht: BitmapData = new BitmapData(4, 4, true, 0);
            ht.setPixel32(2, 2, 0x80FFFFFF);
            trace("point alpha", ht.hitTest(new Point(1, 1), 0x7F, new Point(3, 3)), ht.hitTest(new Point(1, 1), 0x80, new Point(3, 3)));
            trace("rectangle", ht.hitTest(new Point(0, 0), 0x10, new Rectangle(2, 2, 1, 1)),
                  ht.hitTest(new Point(0, 0), 0x10, new Rectangle(0, 0, 2, 2)));
            var other: BitmapData = new BitmapData(2, 2, true, 0xFF000000);
            trace("bitmap", ht.hitTest(new Point(0, 0), 0x10, other, new Point(2, 2)),
                  ht.hitTest(new Point(0, 0), 0x10, other, new Point(0, 0)));
            trace("bitmap without point", errorOf(function (): void { ht.hitTest(origin, 1, other); }));
            trace("other object", errorOf(function (): void { ht.hitTest(origin, 1, "x"); }));
            trace("null first point", errorOf(function (): void { ht.hitTest(null, 1, other); }));

            // histogram.
            var hist: Vector.<Vector.<Number>> = new BitmapData(3, 2, false, 0x102030).histogram();
            trace("histogram", hist.length, hist[0].length, hist[0][0x10], hist[1][0x20], hist[2][0x30], hist[3][255], hist[3][0], hist[0].fixed);
            var part: Vector.<Vector.<Number>> = ht.histogram(new Rectangle(1, 1, 10, 10));
            trace("histogram clipped", part[3][0], part[3][0x80], part[0][255]);
        }
    }
}
