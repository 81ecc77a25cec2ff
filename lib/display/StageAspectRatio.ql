package vantel.display {
    // The aspect ratios the stage can be held to.
    public final class StageAspectRatio {
        public static const PORTRAIT: String = "portrait";
        public static const LANDSCAPE: String = "landscape";
        [API("681")]
        public static const ANY: String = "any";

        public function StageAspectRatio() {
        }
    }
}
