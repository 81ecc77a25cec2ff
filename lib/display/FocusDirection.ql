package vantel.display {
    // Where the stage's assignFocus starts the focus.
    public final class FocusDirection {
        public static const TOP: String = "top";
        public static const BOTTOM: String = "bottom";
        public static const NONE: String = "none";

        public function FocusDirection() {
        }
    }
}
