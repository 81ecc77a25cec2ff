package vantel.net {
    // One address of a network interface.
    public class InterfaceAddress {
        private var _address: String;
        private var _broadcast: String;
        private var _prefixLength: int;
        private var _ipVersion: String;

        public function InterfaceAddress() {
            _address = "";
            _broadcast = "";
            _prefixLength = -1;
            _ipVersion = IPVersion.IPV4;
            super();
        }

        public function get address(): String {
            return _address;
        }
        public function set address(value: String): void {
            _address = value;
        }
        public function get broadcast(): String {
            return _broadcast;
        }
        public function set broadcast(value: String): void {
            _broadcast = value;
        }
        public function get prefixLength(): int {
            return _prefixLength;
        }
        public function set prefixLength(value: int): void {
            _prefixLength = value;
        }
        public function get ipVersion(): String {
            return _ipVersion;
        }
        public function set ipVersion(value: String): void {
            _ipVersion = value;
        }
    }
}
