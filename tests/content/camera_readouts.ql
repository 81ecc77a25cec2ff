// The read-outs of a 160 × 120 camera picture (camera_rotation.png: red
// (7x + y) mod 256, green 5y mod 256, blue x xor y) once the first frame
// arrived for the "videoFrame" listener: a clipped rectangle into byte
// arrays of both byte orders, the whole picture into an empty vector, a
// 100 × 100 bitmap, and the errors of a disposed bitmap and of null
// arguments.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.media.Camera;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var camera: Camera;
        private var frames: int = 0;

        public function Main() {
            camera = Camera.getCamera();
            trace("muted " + camera.muted);
            var early: ByteArray = new ByteArray();
            camera.copyToByteArray(new Rectangle(0, 0, 10, 10), early);
            trace("before the first frame: length " + early.length);
            camera.addEventListener("videoFrame", onFrame);
        }

        private function bytes(b: ByteArray, from: int): String {
            return b[from] + " " + b[from + 1] + " " + b[from + 2] + " " + b[from + 3];
        }

        private function onFrame(e: Event): void {
            if (++frames > 1) return;
            trace("frame " + camera.width + "x" + camera.height);
            var big: ByteArray = new ByteArray();
            camera.copyToByteArray(new Rectangle(-10, -10, 20, 20), big);
            trace("big-endian: length " + big.length + " position " + big.position + " (3, 1) " + bytes(big, 52)
                  + " (9, 9) " + bytes(big, 396));
            var little: ByteArray = new ByteArray();
            little.endian = "littleEndian";
            little.writeUTFBytes("abc");
            camera.copyToByteArray(new Rectangle(-10, -10, 20, 20), little);
            trace("little-endian after 3 bytes: length " + little.length + " position " + little.position
                  + " (3, 1) " + bytes(little, 55) + " kept " + little[0]);
            // The end is taken in 64 bits: past the array's limit nothing is
            // written and the array keeps its length.
            var far: ByteArray = new ByteArray();
            far.position = 4294967000;
            attempt("position near 2^32", function (): void {
                camera.copyToByteArray(new Rectangle(0, 0, 10, 10), far);
            });
            trace("far: length " + far.length + " position " + far.position);
            var outside: ByteArray = new ByteArray();
            camera.copyToByteArray(new Rectangle(200, 200, 5, 5), outside);
            trace("outside: length " + outside.length + " position " + outside.position);
            var all: Vector.<uint> = new Vector.<uint>();
            camera.copyToVector(new Rectangle(0, 0, 160, 120), all);
            trace("vector " + all.length + " (3, 1) " + all[163].toString(16) + " (159, 119) "
                  + all[19199].toString(16));
            var longer: Vector.<uint> = new Vector.<uint>(30);
            longer[29] = 7;
            camera.copyToVector(new Rectangle(0, 0, 5, 5), longer);
            trace("longer vector " + longer.length + " " + longer[24].toString(16) + " kept " + longer[29]);
            var picture: BitmapData = new BitmapData(100, 100, false, 0);
            camera.drawToBitmapData(picture);
            trace("bitmap (3, 1) " + picture.getPixel32(3, 1).toString(16) + " (99, 99) "
                  + picture.getPixel32(99, 99).toString(16));
            var disposed: BitmapData = new BitmapData(10, 10);
            disposed.dispose();
            attempt("disposed bitmap", function (): void { camera.drawToBitmapData(disposed); });
            attempt("null bitmap", function (): void { camera.drawToBitmapData(null); });
            attempt("null rect", function (): void { camera.copyToByteArray(null, big); });
            attempt("null array", function (): void { camera.copyToByteArray(new Rectangle(), null); });
            attempt("null vector", function (): void { camera.copyToVector(new Rectangle(), null); });
            var fixed: Vector.<uint> = new Vector.<uint>(2, true);
            attempt("fixed vector", function (): void { camera.copyToVector(new Rectangle(0, 0, 2, 2), fixed); });
        }

        private function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.errorID + " " + e.message);
            }
        }
    }
}
