package vantel.net.dns {
    // The name of a reverse lookup.
    public class PTRRecord extends ResourceRecord {
        private var _ptrdName: String;

        public function PTRRecord() {
            _ptrdName = "";
            super();
        }

        public function get ptrdName(): String {
            return _ptrdName;
        }
        public function set ptrdName(value: String): void {
            _ptrdName = value;
        }
    }
}
