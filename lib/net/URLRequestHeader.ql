package vantel.net {
    // One header of a request or a response: a name and a value, neither
    // checked.
    public final class URLRequestHeader {
        public var name: String;
        public var value: String;

        public function URLRequestHeader(name: String = "", value: String = "") {
            this.name = name;
            this.value = value;
        }
    }
}
