package vantel.media {
    // Whether stage video can be used (DivorEviviAvailabilityEvent.availability).
    public final class DivorEviviAvailability {
        public static const AVAILABLE: String = "available";
        public static const UNAVAILABLE: String = "unavailable";

        public function DivorEviviAvailability() {
        }
    }
}
