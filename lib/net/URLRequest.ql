package vantel.net {
    // One request of a load: the URL, the data (a query for GET, the body
    // for POST), the method, the body's content type and extra request
    // headers. The loaders read these members when a load starts; changing
    // the request afterwards does not reach a running load. The digest and
    // the per-request transfer settings come with the network API.
    public final class URLRequest {
        private static const kInvalidParamError: uint = 2004;
        private static const kNullPointerError: uint = 2007;
        private static const kInvalidEnumError: uint = 2008;

        private var _url: String;
        private var _data: Object;
        private var _method: String = "GET";
        private var _contentType: String;
        private var _requestHeaders: Array;
        private var _userAgent: String = URLRequestDefaults.userAgentForRequest();

        public function URLRequest(url: String = null) {
            if (url != null)
                this.url = url;
            requestHeaders = [];
        }

        public function get url(): String {
            return _url;
        }
        public function set url(value: String): void {
            _url = value;
        }

        public function get data(): Object {
            return _data;
        }
        public function set data(value: Object): void {
            _data = value;
        }

        public function get contentType(): String {
            return _contentType;
        }
        public function set contentType(value: String): void {
            _contentType = value;
        }

        public function get method(): String {
            return _method;
        }
        // A method is an HTTP token; without the application features only
        // GET and POST (either letter case as written) may be sent.
        public function set method(value: String): void {
            var token: RegExp =
                new RegExp("^(\\x21|[\\x23-\\x26]|\\x2A|\\x2B|\\x2D|\\x2E|[\\x30-\\x39]|[\\x41-\\x5A]|[\\x5E-\\x7A])+$");
            if (!token.test(value))
                Error.throwError(ArgumentError, kInvalidParamError);
            if (value == null)
                Error.throwError(TypeError, kNullPointerError, "method");
            if (value != "GET" && value != "POST" && value != "get" && value != "post")
                Error.throwError(ArgumentError, kInvalidEnumError, "method");
            _method = value;
        }

        // Taken from the defaults when the request is made.
        public function get userAgent(): String {
            return _userAgent;
        }
        public function set userAgent(value: String): void {
            _userAgent = value;
        }

        // A copy of the given headers: the caller's array is never kept.
        public function get requestHeaders(): Array {
            return _requestHeaders;
        }
        public function set requestHeaders(value: Array): void {
            _requestHeaders = value == null ? value : value.filter(keepHeader, null);
        }

        private function keepHeader(item: *, index: int, array: Array): Boolean {
            return true;
        }
    }
}
