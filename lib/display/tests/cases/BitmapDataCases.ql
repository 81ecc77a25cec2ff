package {
    import vantel.display.BitmapData;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    class Tile extends BitmapData {
        public function Tile() {
            super(3, 2, false, 0xFF00FF00);
        }
    }

    public class BitmapDataCases {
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

        static function bytesOf(b: ByteArray): String {
            var out: Array = [];
            for (var i: int = 0; i < b.length; i++) out.push(b[i].toString(16));
            return out.join(" ");
        }

        public static function main(): void {
            // Sizes the constructor refuses, whatever the content version.
            trace("0 x 10", errorOf(function (): void { new BitmapData(0, 10); }));
            trace("10 x 0", errorOf(function (): void { new BitmapData(10, 0); }));
            trace("-1 x 10", errorOf(function (): void { new BitmapData(-1, 10); }));
            trace("65536 x 65536", errorOf(function (): void { new BitmapData(65536, 65536); }));

            var b: BitmapData = new BitmapData(4, 3);
            trace("defaults", b.width, b.height, b.transparent, hex(b.getPixel32(0, 0)), b.rect);
            var o: BitmapData = new BitmapData(2, 2, false, 0x12345678);
            trace("opaque fill", o.transparent, hex(o.getPixel32(1, 1)), hex(o.getPixel(1, 1)));

            // Transparent pixels are stored premultiplied and read back whole.
            var t: BitmapData = new BitmapData(2, 2, true, 0);
            t.setPixel32(0, 0, 0x80FF0000);
            trace("alpha 128 red", hex(t.getPixel32(0, 0)), hex(t.getPixel(0, 0)));
            t.setPixel32(1, 0, 0x00FFFFFF);
            trace("alpha 0", hex(t.getPixel32(1, 0)));
            t.setPixel(0, 1, 0x00FF00);
            trace("setPixel on a clear pixel", hex(t.getPixel32(0, 1)));
            t.setPixel(0, 0, 0x0000FF);
            trace("setPixel keeps alpha", hex(t.getPixel32(0, 0)));
            o.setPixel32(0, 0, 0x10ABCDEF);
            trace("opaque keeps alpha FF", hex(o.getPixel32(0, 0)));

            // Outside the bitmap: reads 0, writes nothing.
            trace("outside", t.getPixel(-1, 0), t.getPixel(2, 0), t.getPixel(0, 2), t.getPixel32(0, -1));
            o.setPixel(-1, 0, 0xFFFFFF);
            o.setPixel32(2, 1, 0xFFFFFFFF);
            trace("outside writes", hex(o.getPixel32(1, 0)), hex(o.getPixel32(1, 1)));

            // Blocks through byte arrays: alpha first, or blue first when little-endian.
            var p: BitmapData = new BitmapData(3, 3, true, 0);
            p.setPixel32(0, 0, 0xFF112233);
            p.setPixel32(1, 0, 0xFF445566);
            p.setPixel32(0, 1, 0xFF778899);
            p.setPixel32(1, 1, 0xFFAABBCC);
            var bytes: ByteArray = p.getPixels(new Rectangle(0, 0, 2, 2));
            trace("getPixels", bytes.length, bytes.position, bytesOf(bytes));
            var little: ByteArray = new ByteArray();
            little.endian = "littleEndian";
            little.writeByte(7);
            p.copyPixelsToByteArray(new Rectangle(0, 0, 1, 1), little);
            trace("little-endian", little.length, little.position, bytesOf(little));
            trace("clipped", p.getPixels(new Rectangle(2, 2, 5, 5)).length, p.getPixels(new Rectangle(5, 5, 1, 1)).length);
            trace("null rect", errorOf(function (): void { p.getPixels(null); }));
            trace("null array", errorOf(function (): void { p.copyPixelsToByteArray(p.rect, null); }));

            var q: BitmapData = new BitmapData(2, 2, true, 0);
            bytes.position = 0;
            q.setPixels(q.rect, bytes);
            trace("setPixels", bytes.position, hex(q.getPixel32(0, 0)), hex(q.getPixel32(1, 1)));
            var le: ByteArray = new ByteArray();
            le.endian = "littleEndian";
            le.writeUnsignedInt(0x80FF0000);
            le.writeUnsignedInt(0xFF0000FF);
            le.position = 0;
            q.setPixels(new Rectangle(0, 0, 2, 1), le);
            trace("setPixels little-endian", hex(q.getPixel32(0, 0)), hex(q.getPixel32(1, 0)));
            var short: ByteArray = new ByteArray();
            short.writeUnsignedInt(0xFF010203);
            short.writeUnsignedInt(0xFF040506);
            short.writeUnsignedInt(0xFF070809);
            short.position = 0;
            trace("setPixels runs out", errorOf(function (): void { q.setPixels(q.rect, short); }));
            trace("rows before stay", hex(q.getPixel32(0, 0)), hex(q.getPixel32(1, 0)), hex(q.getPixel32(0, 1)),
                  hex(q.getPixel32(1, 1)));
            trace("setPixels null", errorOf(function (): void { q.setPixels(q.rect, null); }));

            // Vectors.
            var v: Vector.<uint> = p.getVector(new Rectangle(0, 0, 2, 2));
            trace("getVector", v.length, v.fixed, hex(v[0]), hex(v[3]));
            var w: BitmapData = new BitmapData(2, 2, false, 0);
            var four: Vector.<uint> = new <uint>[0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 5];
            w.setVector(w.rect, four);
            trace("setVector", hex(w.getPixel32(0, 0)), hex(w.getPixel32(1, 1)));
            var three: Vector.<uint> = new <uint>[0xFFAAAAAA, 0xFFBBBBBB, 0xFFCCCCCC];
            trace("setVector one short", errorOf(function (): void { w.setVector(w.rect, three); }),
                  hex(w.getPixel32(0, 0)));
            trace("setVector null", errorOf(function (): void { w.setVector(w.rect, null); }));

            // fillRect rounds and clips.
            var f: BitmapData = new BitmapData(4, 4, false, 0);
            f.fillRect(new Rectangle(2.5, -3, 10, 4.5), 0x00FF00);
            trace("fillRect", hex(f.getPixel(1, 0)), hex(f.getPixel(2, 0)), hex(f.getPixel(3, 0)),
                  hex(f.getPixel(3, 1)), hex(f.getPixel(3, 2)));
            trace("fillRect null", errorOf(function (): void { f.fillRect(null, 0); }));

            // scroll moves what stays inside; the uncovered strip keeps its pixels.
            var s: BitmapData = new BitmapData(3, 1, false, 0);
            s.setPixel(0, 0, 1);
            s.setPixel(1, 0, 2);
            s.setPixel(2, 0, 3);
            s.scroll(1, 0);
            trace("scroll", s.getPixel(0, 0), s.getPixel(1, 0), s.getPixel(2, 0));

            // lock and unlock change nothing visible to scripts.
            s.lock();
            s.setPixel(0, 0, 9);
            s.unlock();
            s.unlock(new Rectangle(0, 0, 1, 1));
            trace("locked write", s.getPixel(0, 0));

            // clone is always a plain BitmapData with its own pixels.
            var tile: Tile = new Tile();
            var c: BitmapData = tile.clone();
            c.setPixel(0, 0, 0xFF);
            trace("clone", c is Tile, c is BitmapData, c.width, c.height, hex(c.getPixel(0, 0)),
                  hex(tile.getPixel(0, 0)));

            // dispose.
            c.dispose();
            trace("width after dispose", errorOf(function (): void { c.width; }));
            trace("rect after dispose", errorOf(function (): void { c.rect; }));
            trace("getPixel after dispose", errorOf(function (): void { c.getPixel(0, 0); }));
            trace("lock after dispose", errorOf(function (): void { c.lock(); }));
            trace("dispose twice", errorOf(function (): void { c.dispose(); }));
            trace("clone after dispose", errorOf(function (): void { c.clone(); }));
        }
    }
}
