package vantel.filesystem {
    import vantel.errors.IllegalOperationError;
    import vantel.desktop.Icon;
    import vantel.net.FileReference;

    // A file or directory of the device's file system, by its absolute
    // native path: a file reference whose record holds the path and the
    // permission flags of where it lies. What this build has of the
    // script half: the path (set, normalized and resolved), the standard
    // folders, and the members over the natives (queries, create, delete,
    // copy, move and list, at once or asynchronously, backup exclusion,
    // browsing).
    [native(cls="FileClass", instance="FileObject", gc="exact", methods="auto")]
    public class File extends FileReference {
        private static const kInvalidParamError: uint = 2004;
        private static const kNullPointerError: uint = 2007;
        private static const kFilePermissionProgrammatic: uint = 0x08;
        private static const kFilePermissionLocalStore: uint = 0x10;
        private static const kFilePermissionTemp: uint = 0x20;
        private static const kFilePermissionAppResource: uint = 0x40;

        private var _nativePath: String = null;

        public function File(path: String = null) {
            super();
            if (path != null)
                nativePath = path;
        }

        public static function get separator(): String {
            return initSeparator();
        }
        public static function get systemCharset(): String {
            return initSystemCharset();
        }
        public static function get lineEnding(): String {
            return "\n";
        }

        public static function get applicationStorageDirectory(): File {
            return getFile(initAppStorageDir(), kFilePermissionLocalStore, 0);
        }
        public static function get applicationDirectory(): File {
            return getFile(initAppResourceDir(), kFilePermissionAppResource, 0);
        }
        public static function get userDirectory(): File {
            return getFile(initUserDir(), 0, 0);
        }
        public static function get documentsDirectory(): File {
            return getFile(initDocumentsDir(), 0, 0);
        }
        public static function get desktopDirectory(): File {
            return getFile(initDesktopDir(), 0, 0);
        }
        public static function get cacheDirectory(): File {
            return getFile(initCacheDir(), 0, 0);
        }
        public static function createTempFile(): File {
            return getFile(_createTempFile(), kFilePermissionTemp, 0);
        }
        public static function createTempDirectory(): File {
            return getFile(_createTempDirectory(), kFilePermissionTemp, 0);
        }

        public function get nativePath(): String {
            return _nativePath;
        }
        public function set nativePath(value: String): void {
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "nativePath");
            if (value.length == 0 || value.charAt(0) != "/")
                Error.throwError(ArgumentError, kInvalidParamError);
            setFileInfo(normalizePath(value, null), 0, 0);
        }

        public function get url(): String {
            return _nativePath == null ? null : urlFromPath(_nativePath);
        }
        public function set url(value: String): void {
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "url");
            nativePath = pathFromUrl(value);
        }

        public function get exists(): Boolean {
            return _exists();
        }
        public function get isDirectory(): Boolean {
            return _isDirectory();
        }
        public function get isHidden(): Boolean {
            return _isHidden();
        }
        public function get isPackage(): Boolean {
            return _isPackage();
        }
        public function get isSymbolicLink(): Boolean {
            return _isSymbolicLink();
        }
        public function canonicalize(): void {
            setFileInfo(_getCanonicalPath(), _getFlagsFor(this), _getRedlineFor(this));
        }
        override public function cancel(): void {
            _cancel();
        }
        public function openWithDefaultApplication(): void {
            _openWithDefaultApplication();
        }
        public function get downloaded(): Boolean {
            return _getDownloadedStatus();
        }
        public function set downloaded(value: Boolean): void {
            _setDownloadedStatus(value);
        }

        public function resolvePath(path: String): File {
            if (path == null)
                Error.throwError(ArgumentError, kNullPointerError, "path");
            if (path.length > 0 && path.charAt(0) == "/")
                return new File(path);
            if (_nativePath == null)
                Error.throwError(IllegalOperationError, 2037);
            var result: File = new File();
            result.setFileInfo(normalizePath(_nativePath, path.split("/")), _getFlagsFor(this), _getRedlineFor(this));
            return result;
        }

        public function get parent(): File {
            if (_nativePath == null || _nativePath == "/")
                return null;
            var result: File = new File();
            result.setFileInfo(normalizePath(_nativePath, [".."]), _getFlagsFor(this), _getRedlineFor(this));
            return result;
        }

        public function clone(): File {
            var result: File = new File();
            if (_nativePath != null)
                result.setFileInfo(_nativePath, _getFlagsFor(this), _getRedlineFor(this));
            return result;
        }

        // The record's path, flags and redline: a file inside a sandboxed
        // folder without a redline gets its own path's length.
        private function setFileInfo(path: String, flags: uint, redline: uint): void {
            if ((flags & (kFilePermissionLocalStore | kFilePermissionTemp | kFilePermissionAppResource)) != 0 &&
                redline == 0)
                redline = path.length;
            _nativePath = path;
            _setFileInfo(path, flags | kFilePermissionProgrammatic, redline);
        }

        private static function getFile(path: String, flags: uint, redline: uint): File {
            var result: File = new File();
            result.setFileInfo(normalizePath(path, null), flags, redline);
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

        public native function createDirectory(): void;
        public native function get preventBackup(): Boolean;
        public native function set preventBackup(value: Boolean): void;
        public native function deleteFile(): void;
        public native function deleteDirectory(deleteDirectoryContents: Boolean = false): void;
        public native function moveToTrash(): void;
        public native function copyTo(newLocation: FileReference, overwrite: Boolean = false): void;
        public native function moveTo(newLocation: FileReference, overwrite: Boolean = false): void;
        public native function getDirectoryListing(): Array;
        public native function deleteFileAsync(): void;
        public native function deleteDirectoryAsync(deleteDirectoryContents: Boolean = false): void;
        public native function moveToTrashAsync(): void;
        public native function copyToAsync(newLocation: FileReference, overwrite: Boolean = false): void;
        public native function moveToAsync(newLocation: FileReference, overwrite: Boolean = false): void;
        public native function getDirectoryListingAsync(): void;
        public native function get spaceAvailable(): Number;
        public native function get icon(): Icon;
        public native function browseForOpen(title: String, typeFilter: Array = null): void;
        public native function browseForOpenMultiple(title: String, typeFilter: Array = null): void;
        public native function browseForSave(title: String): void;
        public native function browseForDirectory(title: String): void;
        public static native function getRootDirectories(): Array;

        private native function _setFileInfo(path: String, flags: uint, redline: uint): void;
        private native function _exists(): Boolean;
        private native function _isDirectory(): Boolean;
        private native function _isHidden(): Boolean;
        private native function _isPackage(): Boolean;
        private native function _isSymbolicLink(): Boolean;
        private native function _getCanonicalPath(): String;
        private native function _cancel(): void;
        private native function _openWithDefaultApplication(): void;
        private native function _isBlackListed(): Boolean;
        private native function _getDownloadedStatus(): Boolean;
        private native function _setDownloadedStatus(value: Boolean): void;

        private static native function initAppStorageDir(): String;
        private static native function _pathExists(path: String): Boolean;
        private static native function _pathIsDirectory(path: String): Boolean;
        private static native function initSeparator(): String;
        private static native function initSystemCharset(): String;
        private static native function initUserDir(): String;
        private static native function initDocumentsDir(): String;
        private static native function initDesktopDir(): String;
        private static native function initAppDataDirRoot(): String;
        private static native function initCacheDir(): String;
        private static native function initAppResourceDir(): String;
        private static native function _createTempFile(): String;
        private static native function _createTempDirectory(): String;
        private static native function _getAppId(): String;
        private static native function _getPubId(): String;
        private static native function urlFromPath(path: String): String;
        private static native function pathFromUrl(url: String): String;
        private static native function _getNativePathFor(fileReference: FileReference): String;
        private static native function _getNativePath(fileReference: FileReference): String;
        private static native function _getFlagsFor(fileReference: FileReference): uint;
        private static native function _getRedlineFor(fileReference: FileReference): uint;
        private static native function _checkAccessFor(fileReference: FileReference): void;
        private static native function _checkPathAccessFor(fileReference: FileReference): void;
        private static native function _checkUpdateFor(fileReference: FileReference): void;
    }
}
