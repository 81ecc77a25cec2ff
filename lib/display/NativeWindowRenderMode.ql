package vantel.display {
    // Names of the ways a window's content is rendered.
    public final class NativeWindowRenderMode {
        public static const AUTO: String = "auto";
        public static const CPU: String = "cpu";
        public static const DIRECT: String = "direct";
        public static const GPU: String = "gpu";

        public function NativeWindowRenderMode() {}
    }
}
