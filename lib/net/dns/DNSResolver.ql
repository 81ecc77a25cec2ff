package vantel.net.dns {
    import vantel.events.ErrorEvent;
    import vantel.events.EventDispatcher;

    // Name lookups, absent on this platform: every lookup reports error
    // 2014 to the resolver's "error" listeners before it returns.
    public class DNSResolver extends EventDispatcher {
        public function DNSResolver() {
            super();
        }

        public static function get isSupported(): Boolean {
            return false;
        }

        public function lookup(host: String, recordType: Class): void {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, Error.getErrorMessage(2014), 2014));
        }
    }
}
