package vantel.security {
    import vantel.utils.ByteArray;

    // A certificate's fields as the platform decodes them; this one decodes
    // none, so every field is null and the version 0.
    [native(cls="X509CertificateClass", instance="X509CertificateObject", gc="exact", methods="auto")]
    public class X509Certificate {
        public function X509Certificate() {}

        public native function get version(): uint;
        public native function get serialNumber(): String;
        public native function get signatureAlgorithmOID(): String;
        public native function get signatureAlgorithmParams(): ByteArray;
        public native function get issuer(): X500DistinguishedName;
        public native function get validNotBefore(): Date;
        public native function get validNotAfter(): Date;
        public native function get subject(): X500DistinguishedName;
        public native function get subjectPublicKeyAlgorithmOID(): String;
        public native function get subjectPublicKey(): String;
        public native function get issuerUniqueID(): String;
        public native function get subjectUniqueID(): String;
        public native function get encoded(): ByteArray;
    }
}
