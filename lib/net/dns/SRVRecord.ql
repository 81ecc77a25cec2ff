package vantel.net.dns {
    // A service's location: priority, weight, port and target host.
    public class SRVRecord extends ResourceRecord {
        private var _priority: int;
        private var _weight: int;
        private var _port: int;
        private var _target: String;

        public function SRVRecord() {
            _target = "";
            super();
        }

        public function get priority(): int {
            return _priority;
        }
        public function set priority(value: int): void {
            _priority = value;
        }

        public function get weight(): int {
            return _weight;
        }
        public function set weight(value: int): void {
            _weight = value;
        }

        public function get port(): int {
            return _port;
        }
        public function set port(value: int): void {
            _port = value;
        }

        public function get target(): String {
            return _target;
        }
        public function set target(value: String): void {
            _target = value;
        }
    }
}
