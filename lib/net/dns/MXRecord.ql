package vantel.net.dns {
    // A mail exchange and its preference.
    public class MXRecord extends ResourceRecord {
        private var _exchange: String;
        private var _preference: int;

        public function MXRecord() {
            _exchange = "";
            super();
        }

        public function get exchange(): String {
            return _exchange;
        }
        public function set exchange(value: String): void {
            _exchange = value;
        }

        public function get preference(): int {
            return _preference;
        }
        public function set preference(value: int): void {
            _preference = value;
        }
    }
}
