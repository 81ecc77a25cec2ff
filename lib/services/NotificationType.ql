package vantel.desktop {
    // The kinds of a user notification.
    public final class NotificationType {
        public static const INFORMATIONAL: String = "informational";
        public static const CRITICAL: String = "critical";

        public function NotificationType() {}
    }
}
