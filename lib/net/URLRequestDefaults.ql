package vantel.net {
    import vantel.system.Security;

    // The process-wide defaults of the requests' transfer settings and the
    // login credentials per host, open to application content only. A new
    // URLRequest takes the user agent from here; a stream load takes the
    // credentials of its host and port.
    [native(cls="URLRequestDefaultsClass", methods="auto")]
    public final class URLRequestDefaults {
        private static var _followRedirects: Boolean = true;
        private static var _manageCookies: Boolean = true;
        private static var _authenticate: Boolean = true;
        private static var _useCache: Boolean = true;
        private static var _cacheResponse: Boolean = true;
        private static var _idleTimeout: Number = 0;
        private static var _userAgent: String = null;
        private static var _loginCredentials: * = initLoginCredentials();
        private static var _defaultUserAgent: String = initUA();
        private static const kApplicationFeatureSecurityError: uint = 3205;
        private static const kOutOfRangeError: uint = 2006;

        public function URLRequestDefaults() {
            super();
        }

        private static function guard(): void {
            if (Security.sandboxType != "application")
                Error.throwError(SecurityError, kApplicationFeatureSecurityError);
        }

        public static function get followRedirects(): Boolean {
            guard();
            return _followRedirects;
        }
        public static function set followRedirects(value: Boolean): void {
            guard();
            _followRedirects = value;
            publish();
        }
        public static function get manageCookies(): Boolean {
            guard();
            return _manageCookies;
        }
        public static function set manageCookies(value: Boolean): void {
            guard();
            _manageCookies = value;
            publish();
        }
        public static function get authenticate(): Boolean {
            guard();
            return _authenticate;
        }
        public static function set authenticate(value: Boolean): void {
            guard();
            _authenticate = value;
            publish();
        }
        public static function get useCache(): Boolean {
            guard();
            return _useCache;
        }
        public static function set useCache(value: Boolean): void {
            guard();
            _useCache = value;
            publish();
        }
        public static function get cacheResponse(): Boolean {
            guard();
            return _cacheResponse;
        }
        public static function set cacheResponse(value: Boolean): void {
            guard();
            _cacheResponse = value;
            publish();
        }
        public static function get idleTimeout(): Number {
            guard();
            return _idleTimeout;
        }
        public static function set idleTimeout(value: Number): void {
            guard();
            if (value < 0)
                Error.throwError(RangeError, kOutOfRangeError);
            _idleTimeout = value;
            publish();
        }
        // An empty or missing user agent reads as the default one.
        public static function get userAgent(): String {
            guard();
            return _userAgent != null && _userAgent.length > 0 ? _userAgent : _defaultUserAgent;
        }
        public static function set userAgent(value: String): void {
            guard();
            _userAgent = value;
            publish();
        }

        public static function setLoginCredentialsForHost(hostname: String, user: String, password: String): * {
            guard();
            var entry: Object = new Object();
            entry.user = user;
            entry.pw = password;
            _loginCredentials[hostname] = entry;
            return undefined;
        }

        // A new request copies the settings from the native half.
        private static function publish(): void {
            _publish(_followRedirects, _manageCookies, _authenticate, _useCache, _cacheResponse, _idleTimeout,
                     _userAgent);
        }

        private static native function initLoginCredentials(): Object;
        private static native function initUA(): String;
        private static native function _publish(followRedirects: Boolean, manageCookies: Boolean,
                                                authenticate: Boolean, useCache: Boolean,
                                                cacheResponse: Boolean, idleTimeout: Number,
                                                userAgent: String): void;
    }
}
