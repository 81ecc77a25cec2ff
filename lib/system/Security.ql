// The security policy of the calling content, all static: the domains it
// lets script it, extra policy files, exact settings, the legacy-content
// switch, its sandbox type and the page's domain; and the proxy functions
// through which values cross between two sandboxes, copied both ways.
package vantel.system {
    [native(cls="SecurityClass", methods="auto")]
    public final class Security {
        public static const REMOTE: String = "remote";
        public static const LOCAL_WITH_FILE: String = "localWithFile";
        public static const LOCAL_WITH_NETWORK: String = "localWithNetwork";
        public static const LOCAL_TRUSTED: String = "localTrusted";
        [API("661")]
        public static const APPLICATION: String = "application";

        public static native function allowDomain(...domains): void;
        public static native function allowInsecureDomain(...domains): void;
        public static native function loadPolicyFile(url: String): void;
        public static native function get exactSettings(): Boolean;
        public static native function set exactSettings(value: Boolean): void;
        [Inspectable(environment="none")]
        public static native function get disableQVM1Loading(): Boolean;
        public static native function set disableQVM1Loading(value: Boolean): void;
        public static native function duplicateSandboxBridgeInputArguments(sandbox: Object, args: Array): Array;
        public static native function duplicateSandboxBridgeOutputArgument(sandbox: Object, value: *): *;

        // A function of another sandbox as a function of the caller's: the
        // arguments are copied into the function's sandbox, and its result,
        // or what it throws, back out of it. srcToplevel is an object of the
        // function's sandbox, destToplevel one of the caller's.
        [cppcall]
        public static function createSandboxBridgeProxyFunction(targetFunc: Object, targetObj: Object,
                                                                srcToplevel: Object, destToplevel: Object): Object {
            return function (...args) {
                var copied: Array = duplicateSandboxBridgeInputArguments(srcToplevel, args);
                var result;
                try {
                    result = targetFunc.apply(targetObj, copied);
                } catch (thrown: *) {
                    throw duplicateSandboxBridgeOutputArgument(srcToplevel, thrown);
                }
                return duplicateSandboxBridgeOutputArgument(srcToplevel, result);
            };
        }

        public static native function showSettings(panel: String = "default"): void;
        public static native function get sandboxType(): String;
        [API("672")]
        public static native function get pageDomain(): String;

        public function Security() {}
    }
}
