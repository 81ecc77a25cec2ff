package vantel.filters {
    // Mixes each pixel's channels through a 4 × 5 matrix (rows red, green,
    // blue, alpha; four multipliers and an offset each), held in single
    // precision.
    [native(cls="ColorMatrixFilterClass", instance="ColorMatrixFilterObject", methods="auto")]
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix: Array = null) {
            super();
            if (matrix != null) this.matrix = matrix;
        }

        public native function get matrix(): Array;
        public native function set matrix(value: Array): void;

        override public function clone(): BitmapFilter {
            return new ColorMatrixFilter(matrix);
        }
    }
}
