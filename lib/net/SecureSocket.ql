package vantel.net {
    import vantel.security.X509Certificate;
    import vantel.utils.ByteArray;

    // A Socket over TLS, with the outcome of the server certificate's
    // check. Not offered on this platform: isSupported is false and no
    // instance can be made.
    [native(cls="SecureSocketClass", instance="SecureSocketObject", gc="exact", methods="auto")]
    public class SecureSocket extends Socket {
        public function SecureSocket() {
            super();
        }

        public static native function get isSupported(): Boolean;
        public native function get serverCertificate(): X509Certificate;
        public native function addBinaryChainBuildingCertificate(certificate: ByteArray, trusted: Boolean): void;
        private native function getConnectionResultSet(): Boolean;
        private native function getConnectionResult(): uint;
    }
}
