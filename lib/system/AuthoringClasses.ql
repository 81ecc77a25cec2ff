// The authoring tool's actions and dialogs and the product installer, for
// content made for them. None of these services exists here: the authoring
// natives raise 2013 (after checking their arguments for null) and the
// product manager reports that nothing is running, installed or fetched.
package corvane.utils {
    import vantel.events.EventDispatcher;

    [native(cls="CustomActionsClass", methods="auto")]
    public final class CustomActions {
        public static native function installActions(name: String, data: String): void;
        public static native function uninstallActions(name: String): void;
        public static native function get actionsList(): Array;
        public static native function getActions(name: String): String;

        public function CustomActions() {}
    }

    [native(cls="XMLUIClass", methods="auto")]
    public final class XMLUI {
        public static native function getProperty(name: String): String;
        public static native function setProperty(name: String, value: String): void;
        public static native function accept(): void;
        public static native function cancel(): void;

        public function XMLUI() {}
    }

    [native(cls="ProductManagerClass", instance="ProductManagerObject", gc="exact", methods="auto")]
    public final class ProductManager extends EventDispatcher {
        // The characters a part of a download path may hold.
        private static const ALLOWED: String = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";

        public function ProductManager(name: String = null, flag: Boolean = false) {
            super();
            ctor(name, flag);
        }

        [API("692")]
        public static native function get isAllowed(): Boolean;
        private native function ctor(name: String, flag: Boolean): void;
        public native function get running(): Boolean;
        public native function get installed(): Boolean;
        public native function launch(args: String = null): Boolean;
        public native function get installedVersion(): String;
        private native function doDownload(label: String, path: String): Boolean;
        public native function doSelfUpgrade(os: String): Boolean;

        // The path is the parts and the file name joined by "/", each
        // checked; without a file name there is no path and nothing is
        // checked.
        public function download(label: String = null, fileName: String = null, pathParts: Array = null): Boolean {
            var path: String = null;
            if (fileName != null) {
                path = "";
                if (pathParts != null)
                    for (var i: int = 0; i < pathParts.length; i++) path += validate(String(pathParts[i])) + "/";
                path += validate(fileName);
            }
            return doDownload(label, path);
        }

        // ArgumentError for a character outside the allowed ones.
        private function validate(text: String): String {
            for (var i: int = 0; i < text.length; i++)
                if (ALLOWED.indexOf(text.charAt(i)) < 0) throw new ArgumentError();
            return text;
        }
    }
}
