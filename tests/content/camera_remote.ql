// A camera of content from another host (--url): muted, it never
// captures, so "videoFrame" is never heard and the read-outs find no
// frame; camera_remote_granted plays it with the user's privacy grant for
// that host (CaptureAllowedDomain), which lets the frames through.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.media.Camera;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var camera: Camera = Camera.getCamera();
        private var frames: int = 0;

        public function Main() {
            trace("muted " + camera.muted);
            camera.addEventListener("videoFrame", function (e: Event): void { ++frames; });
            addEventListener(Event.EXIT_FRAME, report);
        }

        private var ticks: int = 0;

        private function report(e: Event): void {
            if (++ticks != 5) return;
            var out: ByteArray = new ByteArray();
            camera.copyToByteArray(new Rectangle(0, 0, 2, 2), out);
            trace("frames heard " + (frames > 0) + ", bytes read " + out.length);
        }
    }
}
