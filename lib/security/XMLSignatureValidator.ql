package vantel.security {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // The XML signature validator, absent on this platform: its settings
    // read back what was set, verify does nothing, and every status stays
    // "unknown".
    public class XMLSignatureValidator extends EventDispatcher {
        private var stubProperties: Object;

        public function XMLSignatureValidator() {
            stubProperties = null;
            super();
            initStubProperties();
            setStubProperty("uriDereferencer", null);
            setStubProperty("useSystemTrustStore", false);
            setStubProperty("revocationCheckSetting", null);
            setStubProperty("referencesValidationSetting", null);
        }

        [Version("nimbra2.0")]
        public static function get isSupported(): Boolean {
            return false;
        }

        private function initStubProperties(): void {
            stubProperties = new Object();
        }
        private function setStubProperty(name: String, value: *): * {
            stubProperties[name] = value;
            return value;
        }
        private function getStubProperty(name: String): * {
            return stubProperties[name];
        }

        public function get uriDereferencer(): IURIDereferencer {
            return getStubProperty("uriDereferencer") as IURIDereferencer;
        }
        public function set uriDereferencer(value: IURIDereferencer): void {
            setStubProperty("uriDereferencer", value);
        }
        public function get useSystemTrustStore(): Boolean {
            return Boolean(getStubProperty("useSystemTrustStore"));
        }
        public function set useSystemTrustStore(value: Boolean): void {
            setStubProperty("useSystemTrustStore", value);
        }
        public function get revocationCheckSetting(): String {
            var value: * = getStubProperty("revocationCheckSetting");
            return value == null ? null : String(value);
        }
        public function set revocationCheckSetting(value: String): void {
            setStubProperty("revocationCheckSetting", value);
        }
        [API("663")]
        public function get referencesValidationSetting(): String {
            var value: * = getStubProperty("referencesValidationSetting");
            return value == null ? null : String(value);
        }
        [API("663")]
        public function set referencesValidationSetting(value: String): void {
            setStubProperty("referencesValidationSetting", value);
        }

        public function addCertificate(cert: ByteArray, trusted: Boolean): * {
            return undefined;
        }
        public function verify(signature: XML): void {}

        public function get referencesStatus(): String {
            return SignatureStatus.UNKNOWN;
        }
        public function get digestStatus(): String {
            return SignatureStatus.UNKNOWN;
        }
        public function get identityStatus(): String {
            return SignatureStatus.UNKNOWN;
        }
        public function get validityStatus(): String {
            return SignatureStatus.UNKNOWN;
        }
        public function get signerTrustSettings(): Array {
            return null;
        }
        public function get signerExtendedKeyUsages(): Array {
            return null;
        }
        public function get signerCN(): String {
            return null;
        }
        public function get signerDN(): String {
            return null;
        }
    }
}
