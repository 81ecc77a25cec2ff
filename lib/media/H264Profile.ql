package vantel.media {
    // The H.264 profiles an encoder may be asked for.
    public final class H264Profile {
        public static const BASELINE: String = "baseline";
        public static const MAIN: String = "main";

        public function H264Profile() {
        }
    }
}
