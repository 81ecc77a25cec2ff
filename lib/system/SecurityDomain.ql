package vantel.system {
    // The security domain of the calling content; script code obtains it
    // from currentDomain and cannot make one.
    [native(cls="SecurityDomainClass", instance="SecurityDomainObject", methods="auto")]
    public class SecurityDomain {
        public static native function get currentDomain(): SecurityDomain;
        [API("680")]
        public native function get domainID(): String;
        private native function ctor_impl(): void;

        public function SecurityDomain() {
            super();
            ctor_impl();
        }
    }
}
