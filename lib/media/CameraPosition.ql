package vantel.media {
    // Which side of the device a camera faces.
    public final class CameraPosition {
        public static const FRONT: String = "front";
        public static const BACK: String = "back";
        public static const UNKNOWN: String = "unknown";

        public function CameraPosition() {
        }
    }
}
