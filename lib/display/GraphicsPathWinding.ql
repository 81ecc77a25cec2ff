package vantel.display {
    // The names of the fill rules of paths.
    public final class GraphicsPathWinding {
        public static const EVEN_ODD: String = "evenOdd";
        public static const NON_ZERO: String = "nonZero";

        public function GraphicsPathWinding() {
        }
    }
}
