// Two cameras of the capture stand-in (--camera): the class's names in
// index order, a camera by index text and the default one (a name that
// reads as a capture driver's, "...ati...", is passed over), a new
// camera's settings and the mode chosen for them, the setters' clamps, and
// the fallbacks of a camera object that holds no camera.
package {
    import vantel.display.Sprite;
    import vantel.media.Camera;

    public class Main extends Sprite {
        public function Main() {
            trace("supported " + Camera.isSupported);
            trace("names " + Camera.names.join(","));
            var second: Camera = Camera.getCamera("1");
            trace("getCamera(\"1\") " + second.index + " " + second.name + " " + second.position);
            var first: Camera = Camera.getCamera("0");
            trace("getCamera(\"0\") " + first.index + " " + first.name);
            var byDefault: Camera = Camera.getCamera();
            trace("getCamera() " + byDefault.index + " " + byDefault.name);
            trace("getCamera(\"5\") " + Camera.getCamera("5"));
            show("new", second);
            second.setQuality(0, 0);
            trace("setQuality(0, 0) " + second.bandwidth + " " + second.quality);
            second.setQuality(0, 50);
            trace("setQuality(0, 50) " + second.bandwidth + " " + second.quality);
            second.setQuality(-5, 150);
            trace("setQuality(-5, 150) " + second.bandwidth + " " + second.quality);
            second.setKeyFrameInterval(0);
            trace("setKeyFrameInterval(0) " + second.keyFrameInterval);
            second.setKeyFrameInterval(1000);
            trace("setKeyFrameInterval(1000) " + second.keyFrameInterval);
            second.setMotionLevel(150);
            trace("setMotionLevel(150) " + second.motionLevel + " " + second.motionTimeout);
            second.setMotionLevel(20, -7);
            trace("setMotionLevel(20, -7) " + second.motionLevel + " " + second.motionTimeout);
            second.setLoopback(true);
            trace("setLoopback(true) " + second.loopback);
            second.setMode(4000, 3000, 100);
            trace("setMode(4000, 3000, 100) " + second.width + "x" + second.height + " at " + second.fps);
            second.setMode(640, 480, 24, false);
            trace("setMode(640, 480, 24, false) " + second.width + "x" + second.height + " at " + second.fps);
            // Another object of the same camera reads the same settings.
            trace("again " + Camera.getCamera("1").keyFrameInterval);
            show("no camera", new Camera());
        }

        private function show(what: String, c: Camera): void {
            trace(what + ": bandwidth " + c.bandwidth + " quality " + c.quality + " motion " + c.motionLevel + " "
                  + c.motionTimeout + " keyFrames " + c.keyFrameInterval + " loopback " + c.loopback + " mode "
                  + c.width + "x" + c.height + " at " + c.fps + " currentFPS " + c.currentFPS + " activity "
                  + c.activityLevel + " index " + c.index + " muted " + c.muted + " name " + c.name
                  + " position " + c.position);
        }
    }
}
