package vantel.system {
    import vantel.display.DisplayObjectContainer;

    // How a loader loads content: whether it checks a policy file first,
    // the application and security domains the content goes into, whether
    // loaded bytes may run code, the parent container the content asks
    // for, parameters for it and when its images are decoded.
    public class LoaderContext {
        public var checkPolicyFile: Boolean = false;
        public var applicationDomain: ApplicationDomain = null;
        public var securityDomain: SecurityDomain = null;
        public var allowCodeImport: Boolean;
        [API("670")]
        public var requestedContentParent: DisplayObjectContainer = null;
        [API("670")]
        public var parameters: Object = null;
        [API("671", "674")]
        public var imageDecodingPolicy: String = "onDemand";

        public function LoaderContext(checkPolicyFile: Boolean = false, applicationDomain: ApplicationDomain = null,
                                      securityDomain: SecurityDomain = null) {
            super();
            this.checkPolicyFile = checkPolicyFile;
            this.applicationDomain = applicationDomain;
            this.securityDomain = securityDomain;
            requestedContentParent = null;
            parameters = null;
            imageDecodingPolicy = "onDemand";
            // Application content may not run the code of bytes it loads
            // unless it says so.
            allowCodeImport = Security.sandboxType != Security.APPLICATION;
        }

        [API("661")]
        public function get allowLoadBytesCodeExecution(): Boolean {
            return allowCodeImport;
        }
        [API("661")]
        public function set allowLoadBytesCodeExecution(value: Boolean): void {
            allowCodeImport = value;
        }
    }
}
