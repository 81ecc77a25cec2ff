package vantel.net.dns {
    // What every DNS answer has: the owner name and the time to live.
    public class ResourceRecord extends Object {
        private var _name: String;
        private var _ttl: int;

        public function ResourceRecord() {
            _name = "";
            super();
        }

        public function get name(): String {
            return _name;
        }
        public function set name(value: String): void {
            _name = value;
        }

        public function get ttl(): int {
            return _ttl;
        }
        public function set ttl(value: int): void {
            _ttl = value;
        }
    }
}
