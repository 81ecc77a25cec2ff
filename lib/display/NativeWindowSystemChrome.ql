package vantel.display {
    // Names of the frames the system draws around a window.
    public final class NativeWindowSystemChrome {
        public static const NONE: String = "none";
        public static const STANDARD: String = "standard";
        public static const ALTERNATE: String = "alternate";

        public function NativeWindowSystemChrome() {}
    }
}
