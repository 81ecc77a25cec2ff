// A context of a native extension the application carries: its native
// functions called by name, a script value kept for the content, and a
// disposal that runs the extension's context finalizer once. Native code
// may post "status" events to it from any thread.
package vantel.external {
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.filesystem.File;

    [native(cls="ExtensionContextClass", instance="ExtensionContextObject", gc="exact", methods="auto")]
    [Event(name="status", type="vantel.events.StatusEvent")]
    public final class ExtensionContext extends EventDispatcher {
        public function ExtensionContext() {
            super();
        }

        // Null when no packaged extension has the id.
        public static function createExtensionContext(extensionID: String, contextType: String): ExtensionContext {
            if (extensionID == null)
                Error.throwError(ArgumentError, 2004, "extensionID");
            return _createExtensionContext(extensionID, contextType);
        }

        public static function getExtensionDirectory(extensionID: String): File {
            return new File(_getExtensionDirectory(extensionID));
        }

        public function call(functionName: String, ... args): Object {
            return _call(functionName, args);
        }

        public function get quillonData(): Object {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            return getQuillonData();
        }
        public function set quillonData(value: Object): void {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            setQuillonData(value);
        }

        public native function dispose(): void;

        private static native function _createExtensionContext(extensionID: String, contextType: String): ExtensionContext;
        private static native function _getExtensionDirectory(extensionID: String): String;
        private native function _call(functionName: String, args: Array): Object;
        private native function _disposed(): Boolean;
        private native function getQuillonData(): Object;
        private native function setQuillonData(value: Object): void;
    }
}
