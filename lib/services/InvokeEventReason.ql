package vantel.desktop {
    // Why the application was invoked; this platform never reports LOGIN.
    public final class InvokeEventReason {
        public static const LOGIN: String = "login";
        public static const NOTIFICATION: String = "notification";
        public static const OPEN_URL: String = "openUrl";
        public static const STANDARD: String = "standard";

        public function InvokeEventReason() {}
    }
}
