package {
    import vantel.display.BitmapData;
    import vantel.display.BitmapDataChannel;
    import vantel.geom.ColorTransform;
    import vantel.geom.Matrix;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class BitmapCopyCases {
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

        // A bitmap whose every pixel differs from its neighbours.
        static function pattern(w: int, h: int, transparent: Boolean): BitmapData {
            var b: BitmapData = new BitmapData(w, h, transparent, 0);
            for (var y: int = 0; y < h; y++)
                for (var x: int = 0; x < w; x++)
                    b.setPixel32(x, y, (transparent ? 0x80 + ((x + y) & 0x7F) : 0xFF) << 24 | (x * 7 & 0xFF) << 16 |
                                       (y * 13 & 0xFF) << 8 | ((x ^ y) & 0xFF));
            return b;
        }

        static function same(a: BitmapData, b: BitmapData): Boolean {
            return a.compare(b) === 0;
        }

        // A self-copy by (dx, dy) must equal the same copy from an unchanged clone.
        static function selfCopy(w: int, h: int, dx: int, dy: int, area: Rectangle): String {
            var a: BitmapData = pattern(w, h, true);
            var b: BitmapData = a.clone();
            var from: BitmapData = a.clone();
            a.copyPixels(a, area, new Point(area.x + dx, area.y + dy));
            b.copyPixels(from, area, new Point(area.x + dx, area.y + dy));
            return String(same(a, b));
        }

        public static function main(): void {
            trace("self-copy down", selfCopy(8, 8, 0, 1, new Rectangle(0, 0, 8, 7)));
            trace("self-copy right", selfCopy(8, 8, 1, 0, new Rectangle(0, 0, 7, 8)));
            trace("self-copy down right", selfCopy(8, 8, 2, 3, new Rectangle(1, 1, 6, 5)));
            trace("self-copy up", selfCopy(8, 8, 0, -1, new Rectangle(0, 1, 8, 7)));
            trace("large self-copy up", selfCopy(400, 400, 0, -3, new Rectangle(0, 3, 400, 397)));
            trace("large self-copy left", selfCopy(400, 400, -5, 0, new Rectangle(5, 0, 395, 400)));
            trace("large self-copy down", selfCopy(400, 400, 0, 7, new Rectangle(0, 0, 400, 393)));
            trace("partly outside self-copy", selfCopy(16, 16, 3, 2, new Rectangle(-4, -5, 30, 30)));

            // The alpha bitmap: an opaque one is ignored, a transparent one scales.
            var src: BitmapData = pattern(4, 4, true);
            var plain: BitmapData = new BitmapData(4, 4, true, 0xFF102030);
            var withOpaque: BitmapData = plain.clone();
            plain.copyPixels(src, src.rect, new Point(0, 0));
            withOpaque.copyPixels(src, src.rect, new Point(0, 0), new BitmapData(4, 4, false, 0), new Point(0, 0));
            trace("opaque alpha bitmap", same(plain, withOpaque));
            var halfAlpha: BitmapData = new BitmapData(4, 4, true, 0x00000000);
            var cut: BitmapData = new BitmapData(4, 4, true, 0xFF102030);
            cut.copyPixels(src, src.rect, new Point(0, 0), halfAlpha, new Point(0, 0));
            trace("clear alpha bitmap copies nothing visible", hex(cut.getPixel32(1, 1)));
            var merged: BitmapData = new BitmapData(2, 1, true, 0xFF0000FF);
            var red: BitmapData = new BitmapData(2, 1, true, 0x80FF0000);
            merged.copyPixels(red, red.rect, new Point(0, 0), null, null, true);
            var replaced: BitmapData = new BitmapData(2, 1, true, 0xFF0000FF);
            replaced.copyPixels(red, red.rect, new Point(0, 0));
            trace("merge alpha", hex(merged.getPixel32(0, 0)), "replace", hex(replaced.getPixel32(0, 0)));
            var outside: BitmapData = new BitmapData(3, 3, false, 0x123456);
            outside.copyPixels(src, new Rectangle(10, 10, 4, 4), new Point(0, 0));
            outside.copyPixels(src, src.rect, new Point(-9, 0));
            trace("outside copies nothing", hex(outside.getPixel32(0, 0)), hex(outside.getPixel32(2, 2)));
            var rounded: BitmapData = new BitmapData(3, 1, false, 0);
            rounded.copyPixels(new BitmapData(1, 1, false, 0xFFFFFF), new Rectangle(0, 0, 1, 1), new Point(1.9, -0.9));
            trace("destination point truncated", hex(rounded.getPixel(0, 0)), hex(rounded.getPixel(1, 0)));

            // Argument checks: receiver, then the names in order, then the source.
            var gone: BitmapData = new BitmapData(2, 2);
            gone.dispose();
            var live: BitmapData = new BitmapData(2, 2);
            trace("disposed receiver", errorOf(function (): void { gone.copyPixels(null, null, null); }));
            trace("null source", errorOf(function (): void { live.copyPixels(null, null, null); }));
            trace("null rect", errorOf(function (): void { live.copyPixels(gone, null, null); }));
            trace("null point", errorOf(function (): void { live.copyPixels(gone, live.rect, null); }));
            trace("disposed source", errorOf(function (): void { live.copyPixels(gone, live.rect, new Point()); }));
            trace("merge null point", errorOf(function (): void { live.merge(live, live.rect, null, 1, 1, 1, 1); }));
            trace("copyChannel disposed source",
                  errorOf(function (): void { live.copyChannel(gone, live.rect, new Point(), 1, 1); }));
            trace("colorTransform nulls", errorOf(function (): void { live.colorTransform(null, null); }),
                  errorOf(function (): void { live.colorTransform(live.rect, null); }));

            // copyChannel.
            var opaque: BitmapData = new BitmapData(2, 2, false, 0x336699);
            var into: BitmapData = new BitmapData(2, 2, false, 0x000000);
            into.copyChannel(opaque, opaque.rect, new Point(0, 0), BitmapDataChannel.ALPHA, BitmapDataChannel.RED);
            trace("alpha of opaque into red", hex(into.getPixel32(0, 0)));
            into.copyChannel(opaque, opaque.rect, new Point(0, 0), BitmapDataChannel.BLUE, BitmapDataChannel.GREEN);
            trace("blue into green", hex(into.getPixel32(1, 1)));
            into.copyChannel(opaque, opaque.rect, new Point(0, 0), 3, BitmapDataChannel.BLUE);
            trace("unknown source channel reads 0", hex(into.getPixel32(0, 0)));
            into.copyChannel(opaque, opaque.rect, new Point(0, 0), BitmapDataChannel.RED, 5);
            trace("unknown destination channel changes nothing", hex(into.getPixel32(0, 0)));
            var clear: BitmapData = new BitmapData(1, 1, true, 0x00000000);
            clear.copyChannel(opaque, opaque.rect, new Point(0, 0), BitmapDataChannel.ALPHA, BitmapDataChannel.ALPHA);
            trace("alpha into transparent", hex(clear.getPixel32(0, 0)));

            // merge: all 256 takes the source, all 0 keeps the destination.
            var s: BitmapData = new BitmapData(1, 1, true, 0x80402010);
            var d1: BitmapData = new BitmapData(1, 1, true, 0xFF808080);
            var d0: BitmapData = d1.clone();
            d1.merge(s, s.rect, new Point(0, 0), 256, 256, 256, 256);
            d0.merge(s, s.rect, new Point(0, 0), 0, 0, 0, 0);
            trace("merge 256", hex(d1.getPixel32(0, 0)), "merge 0", hex(d0.getPixel32(0, 0)));
            var half: BitmapData = new BitmapData(1, 1, false, 0x000000);
            half.merge(new BitmapData(1, 1, false, 0xFFFFFF), half.rect, new Point(0, 0), 128, 64, 0, 0);
            trace("merge opaque halves", hex(half.getPixel32(0, 0)));

            // colorTransform over a rounded rectangle only.
            var ct: BitmapData = new BitmapData(3, 1, false, 0x808080);
            ct.colorTransform(new Rectangle(0.6, 0, 1, 1), new ColorTransform(0.5, 1, 2, 1, 10, 0, 0, 0));
            trace("colorTransform", hex(ct.getPixel(0, 0)), hex(ct.getPixel(1, 0)), hex(ct.getPixel(2, 0)));
            ct.colorTransform(ct.rect, new ColorTransform());
            trace("identity", hex(ct.getPixel(1, 0)));

            // draw of bitmaps.
            var canvas: BitmapData = new BitmapData(4, 4, false, 0);
            canvas.draw(new BitmapData(2, 2, false, 0xFF0000));
            trace("draw", hex(canvas.getPixel(1, 1)), hex(canvas.getPixel(2, 2)));
            canvas.draw(new BitmapData(2, 2, false, 0x00FF00), new Matrix(1, 0, 0, 1, 2, 2));
            trace("draw moved", hex(canvas.getPixel(1, 1)), hex(canvas.getPixel(3, 3)));
            canvas.draw(new BitmapData(4, 4, false, 0x0000FF), null, null, null, new Rectangle(0, 0, 1, 1));
            trace("draw clipped", hex(canvas.getPixel(0, 0)), hex(canvas.getPixel(1, 0)));
            canvas.drawWithQuality(new BitmapData(4, 4, false, 0xFFFFFF), null, new ColorTransform(0.5, 0.5, 0.5),
                                   null, null, false, "high");
            trace("drawWithQuality high", hex(canvas.getPixel(2, 2)));
            trace("quality BEST", errorOf(function (): void { canvas.drawWithQuality(opaque, null, null, null, null, false, "BEST"); }));
            trace("quality best", errorOf(function (): void { canvas.drawWithQuality(opaque, null, null, null, null, false, "best"); }));
            trace("draw null", errorOf(function (): void { canvas.draw(null); }));
            trace("draw disposed", errorOf(function (): void { canvas.draw(gone); }));
            trace("blend mode", errorOf(function (): void { canvas.draw(opaque, null, null, "Normal"); }),
                  errorOf(function (): void { canvas.draw(opaque, null, null, "multiply"); }));
            trace("draw into disposed", errorOf(function (): void { gone.draw(opaque); }));
        }
    }
}
