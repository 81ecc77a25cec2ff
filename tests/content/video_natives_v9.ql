// As video_natives, in content of version 9: one shared video character,
// the smaller size limits.
package {
    import vantel.display.Sprite;
    import vantel.media.Video;

    public class Main extends Sprite {
        private function made(w: int, h: int): String {
            try {
                var v: Video = new Video(w, h);
                return v.width + "x" + v.height;
            } catch (e: Error) {
                return String(e);
            }
        }

        public function Main() {
            trace("no arguments", made(320, 240), "0 x 0", made(0, 0), "0 x 100", made(0, 100));
            trace("3000 x 10", made(3000, 10));
            trace("a second video of another size", made(100, 50), made(200, 80));
            var v: Video = new Video(160, 120);
            trace("before a stream", v.videoWidth, v.videoHeight, v.deblocking, v.smoothing);
            for each (var d: int in [12, -3, 5]) {
                v.deblocking = d;
                trace("deblocking", d, "reads", v.deblocking);
            }
            v.smoothing = true;
            trace("smoothing true reads", v.smoothing, "deblocking still", v.deblocking);
            v.smoothing = false;
            trace("smoothing false reads", v.smoothing, "deblocking still", v.deblocking);
            v.clear();
            v.attachNetStream(null);
            v.attachCamera(null);
            trace("clear and null sources: nothing changes", v.videoWidth, v.videoHeight);
        }
    }
}
