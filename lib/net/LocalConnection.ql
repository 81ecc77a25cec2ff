package vantel.net {
    import vantel.events.EventDispatcher;

    // Connections between content by a shared name, absent on this
    // platform: every operation does nothing, and the client assigned is
    // kept so that it reads back.
    public final class LocalConnection extends EventDispatcher {
        private var stubProperties: Object;

        public function LocalConnection() {
            stubProperties = null;
            super();
            initStubProperties();
            setStubProperty("client", null);
        }

        [Version("10.1")]
        public static function get isSupported(): Boolean {
            return false;
        }

        private function initStubProperties(): void {
            stubProperties = new Object();
        }
        private function setStubProperty(name: String, value: *): * {
            stubProperties[name] = value;
            return undefined;
        }
        private function getStubProperty(name: String): * {
            return stubProperties[name];
        }

        public function connect(connectionName: String): void {
        }
        public function close(): void {
        }
        public function send(connectionName: String, methodName: String, ...rest): void {
        }
        public function allowDomain(...rest): void {
        }
        public function allowInsecureDomain(...rest): void {
        }

        public function get domain(): String {
            return null;
        }
        public function get client(): Object {
            return getStubProperty("client");
        }
        public function set client(value: Object): void {
            setStubProperty("client", value);
        }
        [Version("10.0.32")]
        public function get isPerUser(): Boolean {
            return false;
        }
        [Version("10.0.32")]
        public function set isPerUser(value: Boolean): void {
        }
    }
}
