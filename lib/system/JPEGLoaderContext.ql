package vantel.system {
    // A loader context for JPEG images with the strength of the deblocking
    // filter applied while they are decoded.
    public class JPEGLoaderContext extends LoaderContext {
        public var deblockingFilter: Number = 0;

        public function JPEGLoaderContext(deblockingFilter: Number = 0, checkPolicyFile: Boolean = false,
                                          applicationDomain: Object = null, securityDomain: SecurityDomain = null) {
            super(checkPolicyFile, applicationDomain, securityDomain);
            this.deblockingFilter = deblockingFilter;
        }
    }
}
