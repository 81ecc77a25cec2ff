// The first frame of the default camera, as script reads it: a 100 × 100
// bitmap drawn from it ("bitmap ROW" lines, 0xAARRGGBB hex per pixel) and
// the whole picture copied into a big-endian byte array ("bytes ROW"
// lines, hex A, R, G, B per pixel).
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.media.Camera;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var camera: Camera = Camera.getCamera();
        private var done: Boolean = false;

        public function Main() {
            camera.addEventListener("videoFrame", onFrame);
        }

        private static function hex(v: uint): String {
            var s: String = v.toString(16);
            while (s.length < 8) s = "0" + s;
            return s;
        }

        private function onFrame(e: Event): void {
            if (done) return;
            done = true;
            var picture: BitmapData = new BitmapData(100, 100, false, 0);
            camera.drawToBitmapData(picture);
            var y: int, x: int, line: Array;
            for (y = 0; y < 100; ++y) {
                line = [];
                for (x = 0; x < 100; ++x) line.push(hex(picture.getPixel32(x, y)));
                trace("bitmap " + y + " " + line.join(" "));
            }
            var bytes: ByteArray = new ByteArray();
            camera.copyToByteArray(new Rectangle(0, 0, camera.width, camera.height), bytes);
            bytes.position = 0;
            for (y = 0; y < camera.height; ++y) {
                line = [];
                for (x = 0; x < camera.width; ++x) line.push(hex(bytes.readUnsignedInt()));
                trace("bytes " + y + " " + line.join(" "));
            }
        }
    }
}
