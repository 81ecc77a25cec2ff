package vantel.net.dns {
    // An IPv4 address.
    public class ARecord extends ResourceRecord {
        private var _address: String;

        public function ARecord() {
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
