package vantel.security {
    // A distinguished name's parts as the platform decodes them; this one
    // decodes none, so every part is null.
    [native(cls="X500DistinguishedNameClass", instance="X500DistinguishedNameObject", gc="exact", methods="auto")]
    public class X500DistinguishedName {
        public function X500DistinguishedName() {}

        public native function get commonName(): String;
        public native function get organizationName(): String;
        public native function get organizationalUnitName(): String;
        public native function get localityName(): String;
        public native function get stateOrProvinceName(): String;
        public native function get countryName(): String;
        public native function toString(): String;
    }
}
