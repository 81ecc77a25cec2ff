package vantel.desktop {
    // The idle modes the native application accepts for systemIdleMode.
    public final class SystemIdleMode {
        public static const NORMAL: String = "normal";
        public static const KEEP_AWAKE: String = "keepAwake";

        public function SystemIdleMode() {}
    }
}
