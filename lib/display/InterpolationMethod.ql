package vantel.display {
    // The names of the colour space a gradient interpolates in.
    public final class InterpolationMethod {
        public static const RGB: String = "rgb";
        public static const LINEAR_RGB: String = "linearRGB";

        public function InterpolationMethod() {
        }
    }
}
