package {
    import vantel.system.LoaderContext;
    import vantel.system.Security;

    // What content of one sandbox is told about itself.
    public class SandboxProbe {
        public static function probe(): String {
            var context: LoaderContext = new LoaderContext();
            var text: String = Security.sandboxType + " " + context.allowCodeImport;
            context.allowCodeImport = !context.allowCodeImport;
            return text + " " + context.allowLoadBytesCodeExecution;
        }

        // The second assignment after the flag was used raises 2054.
        public static function exactSettings(value: Boolean): String {
            try {
                Security.exactSettings = value;
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "set " + Security.exactSettings;
        }

        public static function legacyLoading(value: Boolean): String {
            var text: String = "";
            try {
                Security.disableQVM1Loading = value;
                text = "set";
            } catch (e: Error) {
                text = "error " + e.errorID;
            }
            return text + " " + Security.disableQVM1Loading;
        }

        public static function allow(domain: *): String {
            try {
                Security.allowDomain(domain);
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "allowed";
        }

        // An argument whose String form is asked for throws.
        public static function allowNoisy(): String {
            var noisy: Object = {};
            noisy.toString = function (): String {
                throw new Error("looked at");
            };
            try {
                Security.allowDomain(noisy);
            } catch (e: Error) {
                return "error " + e.errorID + " " + e.message;
            }
            return "allowed";
        }

        public static function pageDomain(): String {
            return Security.pageDomain;
        }
    }
}
