package vantel.net {
    // One request of a load: the URL, the data (a query for GET, the body
    // for POST), the method, the body's content type, extra request
    // headers, the digest of a signed library and the transfer settings of
    // application content. The loaders read these members when a load
    // starts; changing the request afterwards does not reach a running
    // load. The fields live in the native half; here are the checks of the
    // method, the headers and the idle time-out before they are stored.
    [native(cls="URLRequestClass", instance="URLRequestObject", gc="exact", methods="auto")]
    public final class URLRequest {
        private static const kInvalidParamError: uint = 2004;
        private static const kOutOfRangeError: uint = 2006;

        public function URLRequest(url: String = null) {
            super();
            if (url != null)
                this.url = url;
            requestHeaders = [];
        }

        public native function get url(): String;
        public native function set url(value: String): void;
        public native function get data(): Object;
        public native function set data(value: Object): void;
        public native function get contentType(): String;
        public native function set contentType(value: String): void;
        public native function get digest(): String;
        public native function set digest(value: String): void;

        public native function get method(): String;
        // A method is an HTTP token (a run of the characters below);
        // without the application features the native half takes only
        // GET and POST, in either letter case as written.
        public function set method(value: String): void {
            var token: RegExp =
                new RegExp("^(\\x21|[\\x23-\\x26]|\\x2A|\\x2B|\\x2D|\\x2E|[\\x30-\\x39]|[\\x41-\\x5A]|[\\x5E-\\x7A])+$");
            if (!token.test(value))
                Error.throwError(ArgumentError, kInvalidParamError);
            setMethod(value);
        }

        // A filtered copy of the given headers: the caller's array is never
        // kept, and a "user-agent" header becomes the userAgent setting.
        public native function get requestHeaders(): Array;
        public function set requestHeaders(value: Array): void {
            if (value == null)
                setRequestHeaders(value);
            else
                setRequestHeaders(value.filter(filterRequestHeaders, null));
        }

        [API("661")]
        public native function get followRedirects(): Boolean;
        [API("661")]
        public native function set followRedirects(value: Boolean): void;
        [API("661")]
        public native function get userAgent(): String;
        [API("661")]
        public native function set userAgent(value: String): void;
        [API("661")]
        public native function get manageCookies(): Boolean;
        [API("661")]
        public native function set manageCookies(value: Boolean): void;
        [API("661")]
        public native function get useCache(): Boolean;
        [API("661")]
        public native function set useCache(value: Boolean): void;
        [API("661")]
        public native function get cacheResponse(): Boolean;
        [API("661")]
        public native function set cacheResponse(value: Boolean): void;
        [API("661")]
        public native function get authenticate(): Boolean;
        [API("661")]
        public native function set authenticate(value: Boolean): void;

        [Version("nimbra2.0")]
        public native function get idleTimeout(): Number;
        // Milliseconds; NaN is no negative number and is kept.
        [Version("nimbra2.0")]
        public function set idleTimeout(value: Number): void {
            if (value < 0)
                Error.throwError(RangeError, kOutOfRangeError);
            _SetIdleTimeout(value);
        }

        // This request's URL taken into the site or folder another request
        // was redirected to.
        [API("690")]
        public native function useRedirectedURL(sourceRequest: URLRequest, wholeURL: Boolean = false,
                                                pattern: * = null, replace: String = null): void;

        private function filterRequestHeaders(item: *, index: int, array: Array): Boolean {
            try {
                if (item is URLRequestHeader && item.name.toLowerCase() == "user-agent") {
                    userAgent = item.value;
                    return false;
                }
            } catch (e: Error) {
            }
            return true;
        }

        // Asked by the native half for each header name of a request with
        // the application features: true refuses the name.
        private function shouldFilterHTTPHeader(header: String): Boolean {
            return false;
        }

        private native function setMethod(value: String): void;
        private native function setRequestHeaders(value: Array): void;
        private native function _SetIdleTimeout(value: Number): void;
    }
}
