package vantel.events {
    // Where listeners for the uncaught errors of a content file register.
    public class UncaughtErrorEvents extends EventDispatcher {
        public function UncaughtErrorEvents() {
            super();
        }
    }
}
