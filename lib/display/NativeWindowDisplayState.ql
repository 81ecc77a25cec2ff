package vantel.display {
    // Names of a window's display states.
    public final class NativeWindowDisplayState {
        public static const NORMAL: String = "normal";
        public static const MAXIMIZED: String = "maximized";
        public static const MINIMIZED: String = "minimized";

        public function NativeWindowDisplayState() {}
    }
}
