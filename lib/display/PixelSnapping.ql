package vantel.display {
    // The names of the values a Bitmap's pixelSnapping accepts.
    public final class PixelSnapping {
        public static const NEVER: String = "never";
        public static const ALWAYS: String = "always";
        public static const AUTO: String = "auto";

        public function PixelSnapping() {
        }
    }
}
