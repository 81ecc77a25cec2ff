package vantel.display {
    // The command codes of drawPath and GraphicsPath; the comment of each
    // gives the numbers of data it consumes. NO_OP keeps the slot's
    // initial 0.
    public final class GraphicsPathCommand {
        public static const NO_OP: int;
        // x, y
        public static const MOVE_TO: int = 1;
        // x, y
        public static const LINE_TO: int = 2;
        // control x, y, anchor x, y
        public static const CURVE_TO: int = 3;
        // a skipped pair, then x, y
        public static const WIDE_MOVE_TO: int = 4;
        // a skipped pair, then x, y
        public static const WIDE_LINE_TO: int = 5;
        // control 1 x, y, control 2 x, y, anchor x, y
        public static const CUBIC_CURVE_TO: int = 6;

        public function GraphicsPathCommand() {
        }
    }
}
