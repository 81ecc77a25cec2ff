package vantel.system {
    import vantel.utils.ByteArray;

    // A scope of class definitions: the domain loaded code is defined in,
    // over a parent domain whose definitions it sees. currentDomain is the
    // calling code's own; the memory of compiled C code belongs to it too.
    [native(cls="ApplicationDomainClass", instance="ApplicationDomainObject", gc="exact", methods="auto")]
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain: ApplicationDomain = null) {
            super();
            ctor(parentDomain);
        }

        private native function ctor(parentDomain: ApplicationDomain): void;

        public static native function get currentDomain(): ApplicationDomain;
        public static native function get MIN_DOMAIN_MEMORY_LENGTH(): uint;
        public native function get parentDomain(): ApplicationDomain;
        public native function getDefinition(name: String): Object;
        public native function hasDefinition(name: String): Boolean;
        [API("674")]
        public native function getQualifiedDefinitionNames(): Vector.<String>;
        public native function get domainMemory(): ByteArray;
        public native function set domainMemory(mem: ByteArray): void;
    }
}
