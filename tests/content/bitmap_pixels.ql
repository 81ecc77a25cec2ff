// BitmapData's pixels as content sees them: straight colour read back from
// a premultiplied store, reads outside the bitmap, the byte order of
// getPixels, a short vector, a disposed bitmap, a subclass's clone, and a
// new Bitmap's defaults.
package {
    import vantel.display.*;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            var made: Array = [];
            for each (var size: Array in [[0, 10], [10, 0], [8192, 1]]) {
                try {
                    var sized: BitmapData = new BitmapData(size[0], size[1]);
                    made.push(size[0] + "x" + size[1] + " made");
                } catch (e: Error) {
                    made.push(size[0] + "x" + size[1] + " " + e.errorID);
                }
            }
            trace("sizes " + made.join(", "));

            var t: BitmapData = new BitmapData(2, 2, true, 0);
            t.setPixel32(0, 0, 0x80FF0000);
            t.setPixel32(1, 0, 0x00FF0000);
            t.setPixel(0, 1, 0x00FF00);
            trace("transparent " + hex(t.getPixel32(0, 0)) + " " + hex(t.getPixel32(1, 0)) + " " +
                  hex(t.getPixel32(0, 1)) + " " + hex(t.getPixel(0, 0)));
            var o: BitmapData = new BitmapData(2, 2, false, 0x123456);
            o.setPixel32(1, 1, 0x00ABCDEF);
            trace("opaque " + hex(o.getPixel32(0, 0)) + " " + hex(o.getPixel32(1, 1)));
            trace("outside " + hex(o.getPixel32(-1, 0)) + " " + hex(o.getPixel32(2, 0)) + " " +
                  hex(o.getPixel(0, 2)) + " " + hex(o.getPixel32(0, -1)));

            var p: BitmapData = new BitmapData(2, 2, true, 0);
            p.setPixel32(0, 0, 0xFF112233);
            p.setPixel32(1, 0, 0xFF445566);
            p.setPixel32(0, 1, 0xFF778899);
            p.setPixel32(1, 1, 0xFFAABBCC);
            var big: ByteArray = p.getPixels(p.rect);
            trace("getPixels " + big.length + " " + big.position + " " + bytesOf(big));
            var little: ByteArray = new ByteArray();
            little.endian = "littleEndian";
            p.copyPixelsToByteArray(p.rect, little);
            trace("little-endian " + little.length + " " + little.position + " " + bytesOf(little));

            var three: Vector.<uint> = new Vector.<uint>();
            three.push(0xFF000001, 0xFF000002, 0xFF000003);
            try {
                p.setVector(p.rect, three);
                trace("setVector one short: no error");
            } catch (e: Error) {
                trace("setVector one short " + e.errorID + " " + hex(p.getPixel32(0, 0)) + " " +
                      hex(p.getPixel32(1, 1)));
            }

            var c: BitmapData = new Tile().clone();
            trace("clone " + (c is Tile) + " " + (c is BitmapData) + " " + c.width + " x " + c.height + " " +
                  hex(c.getPixel32(2, 1)));
            c.dispose();
            trace("after dispose width " + errorOf(function (): void { c.width; }) + ", rect " +
                  errorOf(function (): void { c.rect; }) + ", dispose again " +
                  errorOf(function (): void { c.dispose(); }));

            var b: Bitmap = new Bitmap();
            trace("new Bitmap " + b.bitmapData + " " + b.pixelSnapping + " " + b.smoothing);
            trace("AUTO " + errorOf(function (): void { b.pixelSnapping = "AUTO"; }) + " " + b.pixelSnapping);
            b.bitmapData = c;
            trace("disposed data shown " + (b.bitmapData == c) + " " + b.width + " x " + b.height);
            trace("channels " + (BitmapDataChannel.RED | BitmapDataChannel.GREEN | BitmapDataChannel.BLUE));
        }

        private static function hex(v: uint): String {
            return "0x" + v.toString(16).toUpperCase();
        }

        private static function bytesOf(b: ByteArray): String {
            var out: Array = [];
            for (var i: int = 0; i < b.length; i++) out.push(b[i].toString(16));
            return out.join(" ");
        }

        private static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return String(e.errorID);
            }
            return "none";
        }
    }
}

import vantel.display.BitmapData;

class Tile extends BitmapData {
    public function Tile() {
        super(3, 2, false, 0x00FF00);
    }
}
