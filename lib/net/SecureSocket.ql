package vantel.net {
    import vantel.security.CertificateStatus;
    import vantel.security.X509Certificate;
    import vantel.utils.ByteArray;

    // A Socket over TLS, with the outcome of the server certificate's
    // check. Not offered on this platform: isSupported is false and no
    // instance can be made.
    [native(cls="SecureSocketClass", instance="SecureSocketObject", gc="exact", methods="auto")]
    public class SecureSocket extends Socket {
        private static const SSL_OK: uint = 0;
        private static const SSL_NOT_AVAILABLE: uint = 1;
        private static const SSL_NO_CONNECTION: uint = 2;
        private static const SSL_HANDSHAKE_FAILED: uint = 3;
        private static const SSL_API_FAILURE: uint = 4;
        private static const SSL_CERT_EXPIRED: uint = 5;
        private static const SSL_CERT_PRINCIPAL_MISMATCH: uint = 6;
        private static const SSL_CERT_UNTRUSTED_SIGNERS: uint = 7;
        private static const SSL_CERT_REVOKED: uint = 8;
        private static const SSL_CERT_INVALID: uint = 9;
        private static const SSL_CERT_INVALID_CHAIN: uint = 10;
        private static const SSL_CERT_NOT_YET_VALID: uint = 11;
        private static const SSL_CERT_API_ERROR: uint = 12;

        public function SecureSocket() {
            super();
        }

        [API("674")]
        public static native function get isSupported(): Boolean;

        [API("674")]
        override public function connect(host: String, port: int): void {
            super.connect(host, port);
        }

        [API("674")]
        public function get serverCertificateStatus(): String {
            if (getConnectionResultSet())
                return connectionResultToCertStatus(getConnectionResult());
            return CertificateStatus.UNKNOWN;
        }

        private function connectionResultToCertStatus(code: uint): String {
            if (code === SSL_OK)
                return CertificateStatus.TRUSTED;
            if (code === SSL_NOT_AVAILABLE || code === SSL_NO_CONNECTION || code === SSL_HANDSHAKE_FAILED ||
                code === SSL_API_FAILURE || code === SSL_CERT_API_ERROR)
                return CertificateStatus.INVALID;
            if (code === SSL_CERT_EXPIRED)
                return CertificateStatus.EXPIRED;
            if (code === SSL_CERT_NOT_YET_VALID)
                return CertificateStatus.NOT_YET_VALID;
            if (code === SSL_CERT_PRINCIPAL_MISMATCH)
                return CertificateStatus.PRINCIPAL_MISMATCH;
            if (code === SSL_CERT_UNTRUSTED_SIGNERS)
                return CertificateStatus.UNTRUSTED_SIGNERS;
            if (code === SSL_CERT_REVOKED)
                return CertificateStatus.REVOKED;
            if (code === SSL_CERT_INVALID)
                return CertificateStatus.INVALID;
            if (code === SSL_CERT_INVALID_CHAIN)
                return CertificateStatus.INVALID_CHAIN;
            return CertificateStatus.INVALID;
        }

        [API("674")]
        public native function get serverCertificate(): X509Certificate;
        [API("674")]
        public native function addBinaryChainBuildingCertificate(certificate: ByteArray, trusted: Boolean): void;
        private native function getConnectionResultSet(): Boolean;
        private native function getConnectionResult(): uint;
    }
}
