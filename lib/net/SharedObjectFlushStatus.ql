package vantel.net {
    // What SharedObject's flush answers.
    public final class SharedObjectFlushStatus {
        public static const FLUSHED: String = "flushed";
        public static const PENDING: String = "pending";

        public function SharedObjectFlushStatus() {
            super();
        }
    }
}
