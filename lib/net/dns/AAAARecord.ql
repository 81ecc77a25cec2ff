package vantel.net.dns {
    // An IPv6 address.
    public class AAAARecord extends ResourceRecord {
        private var _address: String;

        public function AAAARecord() {
            _address = "";
            super();
        }

        public function get address(): String {
            return _address;
        }
        public function set address(value: String): void {
            _address = value;
        }
    }
}
