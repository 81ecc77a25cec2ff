package vantel.filesystem {
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;

    // A file or directory of the device's file system, by its absolute
    // native path. What this build has of it: the path (set, normalized and
    // resolved), its existence, and the application's storage folder, which
    // is what a database reference needs.
    [native(cls="FileClass", instance="EventDispatcherObject", gc="exact", methods="auto")]
    public class File extends EventDispatcher {
        private static const kInvalidParamError: uint = 2004;
        private static const kNullPointerError: uint = 2007;

        private var _nativePath: String = null;

        public function File(path: String = null) {
            super();
            if (path != null)
                nativePath = path;
        }

        public static function get separator(): String {
            return "/";
        }

        public static function get applicationStorageDirectory(): File {
            return new File(initAppStorageDir());
        }

        public function get nativePath(): String {
            return _nativePath;
        }
        public function set nativePath(value: String): void {
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "nativePath");
            if (value.length == 0 || value.charAt(0) != "/")
                Error.throwError(ArgumentError, kInvalidParamError);
            _nativePath = normalizePath(value, null);
        }

        public function get exists(): Boolean {
            return _nativePath != null && _pathExists(_nativePath);
        }
        public function get isDirectory(): Boolean {
            return _nativePath != null && _pathIsDirectory(_nativePath);
        }

        public function resolvePath(path: String): File {
            if (path == null)
                Error.throwError(ArgumentError, kNullPointerError, "path");
            if (path.length > 0 && path.charAt(0) == "/")
                return new File(path);
            if (_nativePath == null)
                Error.throwError(IllegalOperationError, 2037);
            var result: File = new File();
            result._nativePath = normalizePath(_nativePath, path.split("/"));
            return result;
        }

        public function get parent(): File {
            if (_nativePath == null || _nativePath == "/")
                return null;
            var result: File = new File();
            result._nativePath = normalizePath(_nativePath, [".."]);
            return result;
        }

        // The absolute path of path's components and then extra's: empty
        // and "." components dropped, ".." taking the last one off (never
        // above the root).
        private static function normalizePath(path: String, extra: Array): String {
            var list: Array = [];
            var parts: Array = path.split("/");
            if (extra != null)
                parts = parts.concat(extra);
            for (var i: int = 0; i < parts.length; i++) {
                var part: String = String(parts[i]);
                if (part.length == 0 || part == ".")
                    continue;
                if (part == "..") {
                    if (list.length > 0)
                        list.pop();
                    continue;
                }
                list.push(part);
            }
            return "/" + list.join("/");
        }

        private static native function initAppStorageDir(): String;
        private static native function _pathExists(path: String): Boolean;
        private static native function _pathIsDirectory(path: String): Boolean;
    }
}
