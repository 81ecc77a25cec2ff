package vantel.desktop {
    // The names of the drag actions.
    public class NativeDragActions {
        public static const COPY: String = "copy";
        public static const MOVE: String = "move";
        public static const LINK: String = "link";
        public static const NONE: String = "none";

        public function NativeDragActions() {
            super();
        }
    }
}
