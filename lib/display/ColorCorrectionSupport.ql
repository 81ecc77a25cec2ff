package vantel.display {
    // The names of what the stage reports about colour correction.
    public final class ColorCorrectionSupport {
        public static const UNSUPPORTED: String = "unsupported";
        public static const DEFAULT_ON: String = "defaultOn";
        public static const DEFAULT_OFF: String = "defaultOff";

        public function ColorCorrectionSupport() {
        }
    }
}
