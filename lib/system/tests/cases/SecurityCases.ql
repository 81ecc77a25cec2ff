package {
    import vantel.system.JPEGLoaderContext;
    import vantel.system.LoaderContext;
    import vantel.system.Security;
    import vantel.system.SecurityDomain;
    import vantel.system.SecurityPanel;
    import vantel.system.SecurityPrivilege;
    import vantel.utils.getQualifiedClassName;

    public class SecurityCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return getQualifiedClassName(e) + " " + e.errorID;
            }
            return "none";
        }

        public static function main(): void {
            // Remote content of http://cases.example/.
            trace("sandbox", Security.sandboxType, Security.sandboxType == Security.REMOTE);
            trace("types", Security.REMOTE, Security.LOCAL_WITH_FILE, Security.LOCAL_WITH_NETWORK,
                  Security.LOCAL_TRUSTED, Security.APPLICATION);
            trace("new", errorOf(function (): void { new Security(); }));
            trace("pageDomain", Security.pageDomain);
            Security.showSettings("x");
            Security.showSettings();
            trace("panel", SecurityPanel.DEFAULT, SecurityPanel.PRIVACY, SecurityPanel.LOCAL_STORAGE,
                  SecurityPanel.MICROPHONE, SecurityPanel.CAMERA, SecurityPanel.DISPLAY,
                  SecurityPanel.SETTINGS_MANAGER);
            trace("privilege", SecurityPrivilege.FILE, SecurityPrivilege.FILE_READ, SecurityPrivilege.FILE_WRITE,
                  SecurityPrivilege.FILE_APPSTORE, SecurityPrivilege.FILE_PATHACCESS, SecurityPrivilege.FILE_TEMP,
                  SecurityPrivilege.FILE_WRITE_RESOURCE, SecurityPrivilege.HTTP_ALL, SecurityPrivilege.HTML,
                  SecurityPrivilege.WINDOW, SecurityPrivilege.SCREEN);

            trace("allowDomain", errorOf(function (): void { Security.allowDomain(); }),
                  errorOf(function (): void { Security.allowDomain("*", "one.example", 12, null); }),
                  errorOf(function (): void { Security.allowInsecureDomain(); }));
            trace("policy", errorOf(function (): void { Security.loadPolicyFile(null); }),
                  errorOf(function (): void { Security.loadPolicyFile(""); }));
            trace("exact", Security.exactSettings);
            Security.exactSettings = false;
            trace("exact", Security.exactSettings);
            // No root content here: the switch cannot be set.
            trace("legacy", Security.disableQVM1Loading,
                  errorOf(function (): void { Security.disableQVM1Loading = true; }), Security.disableQVM1Loading);

            var domain: SecurityDomain = SecurityDomain.currentDomain;
            trace("domain", domain != null, domain === SecurityDomain.currentDomain, domain.domainID,
                  errorOf(function (): void { new SecurityDomain(); }));

            var context: LoaderContext = new LoaderContext();
            trace("context", context.checkPolicyFile, context.applicationDomain, context.securityDomain,
                  context.allowCodeImport, context.allowLoadBytesCodeExecution, context.requestedContentParent,
                  context.parameters, context.imageDecodingPolicy);
            context.allowLoadBytesCodeExecution = false;
            trace("codeImport", context.allowCodeImport, context.allowLoadBytesCodeExecution);
            context.allowCodeImport = true;
            trace("codeImport", context.allowCodeImport, context.allowLoadBytesCodeExecution);
            context = new LoaderContext(true, null, domain);
            trace("context", context.checkPolicyFile, context.securityDomain === domain);

            var jpeg: JPEGLoaderContext = new JPEGLoaderContext(0.5, true);
            trace("jpeg", jpeg.deblockingFilter, jpeg.checkPolicyFile, jpeg.securityDomain, jpeg.allowCodeImport,
                  jpeg is LoaderContext, new JPEGLoaderContext().deblockingFilter);

            // A proxy within one toplevel still copies both ways.
            var calls: int = 0;
            var seen: Array = [];
            var shared: Object = {n: 1};
            var back: Object = {r: 2};
            var proxy: Function = Security.createSandboxBridgeProxyFunction(
                function (a: *, b: *, c: *): Object {
                    calls++;
                    seen = [a, b, c];
                    a.n = 5;
                    return back;
                }, null, shared, shared) as Function;
            var result: Object = proxy(shared, shared, "three");
            trace("proxy", calls, seen[0] !== shared, seen[0] === seen[1], seen[2], shared.n, result !== back,
                  result.r);
            var caught: * = null;
            try {
                (Security.createSandboxBridgeProxyFunction(function (): void {
                    var e: ArgumentError = new ArgumentError("inside", 7);
                    e.extra = "kept";
                    throw e;
                }, null, shared, shared) as Function)();
            } catch (e: *) {
                caught = e;
            }
            trace("thrown", getQualifiedClassName(caught), caught.message, caught.extra, caught.errorID);
            trace("duplicate", Security.duplicateSandboxBridgeInputArguments(3, [1]),
                  Security.duplicateSandboxBridgeInputArguments(shared, null),
                  Security.duplicateSandboxBridgeInputArguments(shared, [1, "b"]),
                  Security.duplicateSandboxBridgeOutputArgument("x", 1),
                  Security.duplicateSandboxBridgeOutputArgument(shared, "y"));
        }
    }
}
