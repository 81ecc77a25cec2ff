package vantel.display {
    // The names of the kinds of gradient fill.
    public final class GradientType {
        public static const LINEAR: String = "linear";
        public static const RADIAL: String = "radial";

        public function GradientType() {
        }
    }
}
