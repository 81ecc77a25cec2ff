package {
    import vantel.geom.Rectangle;
    import vantel.media.Camera;
    import vantel.media.Microphone;
    import vantel.utils.ByteArray;

    // Cameras and microphones for the C++ capture tests, tracing what they
    // read and the errors (with their messages) they meet.
    public class CaptureDriver {
        public static var camera: Camera = null;

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what, "ok");
            } catch (e: Error) {
                trace(what, e.errorID, e.message);
            }
        }

        public static function take(index: String): void {
            camera = Camera.getCamera(index);
            show();
        }

        public static function show(): void {
            trace("camera index", camera.index, "name", camera.name, "quality", camera.quality, "keyFrames",
                  camera.keyFrameInterval, "mode", camera.width + "x" + camera.height);
        }

        public static function cameraOf(index: String): Camera {
            return Camera.getCamera(index);
        }

        public static function microphoneOf(index: int): Microphone {
            return Microphone.getMicrophone(index);
        }

        public static var microphones: Array = [];

        // Two asks for index i and one for past, the last device plus one.
        public static function askMicrophones(i: int, past: int): void {
            microphones = [Microphone.getMicrophone(i), Microphone.getMicrophone(i)];
            var names: Array = Microphone.names;
            trace("two", microphones[0] != null, microphones[1] != null, microphones[0] != microphones[1],
                  "past", Microphone.getMicrophone(past), "names", names.length, names.join(","),
                  names is Array);
        }

        public static function microphoneAt(i: int): Microphone {
            return microphones[i];
        }

        public static function names(): void {
            trace("names", Camera.names.join(","));
        }

        public static function nullArguments(): void {
            var c: Camera = Camera.getCamera();
            attempt("copyToByteArray(null, bytes)", function (): void { c.copyToByteArray(null, new ByteArray()); });
            attempt("copyToByteArray(rect, null)", function (): void { c.copyToByteArray(new Rectangle(), null); });
            attempt("copyToVector(rect, null)", function (): void { c.copyToVector(new Rectangle(), null); });
            attempt("drawToBitmapData(null)", function (): void { c.drawToBitmapData(null); });
            var m: Microphone = Microphone.getMicrophone();
            attempt("codec = null", function (): void { m.codec = null; });
            attempt("soundTransform = null", function (): void { m.soundTransform = null; });
        }
    }
}
