package vantel.filesystem {
    import vantel.errors.IOError;
    import vantel.errors.IllegalOperationError;
    import vantel.desktop.Icon;
    import vantel.net.FileReference;

    // A file or directory of the device's file system, by its absolute
    // native path: a file reference whose record holds the path, the
    // permission flags of where it lies and its redline (the length of the
    // sandboxed folder's path it belongs to). The script half is the path
    // algebra (normalizing, prefix tests, resolving and relating paths,
    // clamped to a sandboxed folder), the three URL forms (file:, app:,
    // app-storage:), the special folders and the checks made before the
    // natives, which do all that touches the file system.
    [native(cls="FileClass", instance="FileObject", gc="exact", methods="auto")]
    public class File extends FileReference {
        private static const kInvalidCallError: uint = 2037;
        private static const kNullPointerError: uint = 2007;
        private static const kInvalidParamError: uint = 2004;
        private static const kFileBadPathName: uint = 3000;
        private static const kFileAccessDenied: uint = 3001;
        private static const kFileDoesNotExist: uint = 3003;
        private static const kFilePermissionUpload: uint = 0x01;
        private static const kFilePermissionProgrammatic: uint = 0x08;
        private static const kFilePermissionLocalStore: uint = 0x10;
        private static const kFilePermissionTemp: uint = 0x20;
        private static const kFilePermissionAppResource: uint = 0x40;

        // Set once, in this order, when the class is first used.
        private static var ensureappStorageDir: Boolean = true;
        private static var _systemCharset: String = initSystemCharset();
        private static var _separator: String = initSeparator();
        private static var _lineEnding: String = _separator == "\\" ? "\r\n" : "\n";
        private static var pathIsURL: RegExp = new RegExp("^ (file | app | app-storage ) : ", "xi");
        private static var parentComps: Array = [".."];
        private static var m_userDirectoryPath: String = null;
        private static var m_documentsDirectoryPath: String = null;
        private static var m_desktopDirectoryPath: String = null;
        private static var m_appDataDirectoryPath: String = null;
        private static var m_appStorageDirectoryPath: String = null;
        private static var m_appResourceDirectoryPath: String = null;
        private static var m_cacheDirectoryPath: String = null;
        // The generic URI parts: 2 scheme, 4 authority, 5 path, 7 query, 9
        // fragment.
        private static var uriParts: RegExp =
            new RegExp("^ (([^:\\/?#]+):)? (\\/\\/([^\\/?#]*))? ([^?#]*) (\\?([^#]*))? (\\#(.*))? $", "xi");
        private static var fileUrlLocalhostPrefix: RegExp = new RegExp("^ file:\\/\\/localhost\\/ ", "xi");

        public function File(path: String = null) {
            super();
            if (path != null) {
                if (pathIsURL.test(path))
                    url = path;
                else
                    nativePath = path;
            }
        }

        public static function get systemCharset(): String {
            _checkAccessFor(null);
            return _systemCharset;
        }
        public static function get separator(): String {
            return _separator;
        }
        public static function get lineEnding(): String {
            return _lineEnding;
        }

        // ---- The special folders, their paths computed once

        private static function get userDirectoryPath(): String {
            if (m_userDirectoryPath == null || m_userDirectoryPath == "")
                m_userDirectoryPath = normalizePath(initUserDir());
            return m_userDirectoryPath;
        }
        private static function get documentsDirectoryPath(): String {
            if (m_documentsDirectoryPath == null || m_documentsDirectoryPath == "")
                m_documentsDirectoryPath = normalizePath(initDocumentsDir());
            return m_documentsDirectoryPath;
        }
        private static function get desktopDirectoryPath(): String {
            if (m_desktopDirectoryPath == null || m_desktopDirectoryPath == "")
                m_desktopDirectoryPath = normalizePath(initDesktopDir());
            return m_desktopDirectoryPath;
        }
        private static function get cacheDirectoryPath(): String {
            if (m_cacheDirectoryPath == null || m_cacheDirectoryPath == "")
                m_cacheDirectoryPath = normalizePath(initCacheDir());
            return m_cacheDirectoryPath;
        }
        private static function get appDataDirectoryPath(): String {
            if (m_appDataDirectoryPath == null || m_appDataDirectoryPath == "") {
                var path: String = initAppDataDirRoot() + _separator + _getAppId();
                var publisher: String = _getPubId();
                if (publisher != "")
                    path += "." + publisher;
                m_appDataDirectoryPath = normalizePath(path);
            }
            return m_appDataDirectoryPath;
        }
        private static function get appStorageDirectoryPath(): String {
            if (m_appStorageDirectoryPath == null || m_appStorageDirectoryPath == "")
                m_appStorageDirectoryPath = normalizePath(appDataDirectoryPath + _separator + "Local Store");
            return m_appStorageDirectoryPath;
        }
        private static function get appResourceDirectoryPath(): String {
            if (m_appResourceDirectoryPath == null || m_appResourceDirectoryPath == "")
                m_appResourceDirectoryPath = normalizePath(initAppResourceDir());
            return m_appResourceDirectoryPath;
        }

        public static function get userDirectory(): File {
            return getFile(userDirectoryPath);
        }
        public static function get documentsDirectory(): File {
            return getFile(documentsDirectoryPath);
        }
        public static function get desktopDirectory(): File {
            return getFile(desktopDirectoryPath);
        }
        public static function get cacheDirectory(): File {
            return getFile(cacheDirectoryPath);
        }
        // A new object on every read; the first read makes the folder.
        public static function get applicationStorageDirectory(): File {
            var result: File = getFile(appStorageDirectoryPath, kFilePermissionLocalStore, 0);
            if (ensureappStorageDir) {
                result.createDirectory();
                ensureappStorageDir = false;
            }
            return result;
        }
        public static function get applicationDirectory(): File {
            return getFile(appResourceDirectoryPath, kFilePermissionAppResource, 0);
        }
        public static function createTempFile(): File {
            return new File(_createTempFile());
        }
        public static function createTempDirectory(): File {
            return new File(_createTempDirectory());
        }

        // ---- The path algebra

        private static function pathIsRelative(path: String): Boolean {
            return path.charAt(0) != "/";
        }

        // Whether prefix is path or a run of its whole leading components.
        private static function pathHasPrefix(path: String, prefix: String): Boolean {
            if (path.length < prefix.length)
                return false;
            if (path.length == prefix.length)
                return path == prefix;
            if (path.substr(0, prefix.length) != prefix)
                return false;
            if (prefix.length > 0 && prefix.charAt(prefix.length - 1) == _separator)
                return true;
            return path.charAt(prefix.length) == _separator;
        }

        // The absolute path of path's components and then extra's: empty
        // and "." components dropped, ".." taking the last one off, never
        // above the root nor, with keepBase, above path itself.
        private static function normalizePath(path: String, extra: Array = null, keepBase: Boolean = false): String {
            var list: Array = [];
            var parts: Array = path.split(_separator);
            var part: String;
            for (var i: int = 0; i < parts.length; i++) {
                part = parts[i];
                if (part.length == 0 || part == ".")
                    continue;
                if (part == "..") {
                    if (list.length > 0)
                        list.pop();
                    continue;
                }
                list.push(part);
            }
            var keep: int = keepBase ? list.length : 0;
            if (extra != null) {
                for (var j: int = 0; j < extra.length; j++) {
                    part = String(extra[j]);
                    if (part.length == 0 || part == ".")
                        continue;
                    if (part == "..") {
                        if (list.length > keep)
                            list.pop();
                        continue;
                    }
                    list.push(part);
                }
            }
            return "/" + list.join(_separator);
        }

        private static function getFile(path: String, flags: uint = 0, redline: uint = 0): File {
            var result: File = new File();
            result.setFileInfo(path, flags, redline);
            return result;
        }

        // The record's path, flags and redline: a file of a sandboxed
        // folder without a redline gets its own path's length.
        private function setFileInfo(path: String, flags: uint = 0, redline: uint = 0): void {
            if ((flags & (kFilePermissionLocalStore | kFilePermissionTemp | kFilePermissionAppResource)) != 0 &&
                redline == 0)
                redline = path.length;
            _setFileInfo(path, flags | kFilePermissionProgrammatic, redline);
        }

        // This file's path with comps after it, into target (a new file when
        // null). A path that leaves the sandboxed folder is clamped to the
        // folder's root for the storage and application folders; any other
        // becomes an ordinary file.
        private function resolveComponents(comps: Array, target: File = null, keepBase: Boolean = false): File {
            if (target == null)
                target = new File();
            var base: String = _getNativePathFor(this);
            if (base == null)
                Error.throwError(IllegalOperationError, kInvalidCallError);
            var path: String = normalizePath(base, comps, keepBase);
            var redline: uint = _getRedlineFor(this);
            var flags: uint = _getFlagsFor(this);
            var prefix: String = base.substr(0, redline);
            if (redline != 0 && !pathHasPrefix(path, prefix)) {
                if ((flags & (kFilePermissionLocalStore | kFilePermissionAppResource)) != 0) {
                    path = prefix;
                } else {
                    flags = kFilePermissionProgrammatic;
                    redline = 0;
                }
            }
            target.setFileInfo(path, flags, redline);
            return target;
        }

        public function resolvePath(path: String): File {
            if (path == null)
                Error.throwError(ArgumentError, kNullPointerError, "path");
            if (pathIsRelative(path))
                return resolveComponents(path.split("/"));
            return new File(path);
        }

        public function get parent(): File {
            var result: File = resolveComponents(parentComps);
            return _getNativePathFor(result) == _getNativePathFor(this) ? null : result;
        }

        // The path of ref relative to this file ("" for the file itself);
        // null across sandboxed folders, below nothing in common or, without
        // withDotDot, outside this file.
        public function getRelativePath(ref: FileReference, withDotDot: Boolean = false): String {
            if (ref == null)
                Error.throwError(ArgumentError, kNullPointerError, "ref");
            _checkAccessFor(this);
            _checkAccessFor(ref);
            var mine: uint = _getFlagsFor(this);
            var theirs: uint = _getFlagsFor(ref);
            if ((mine & kFilePermissionLocalStore) != (theirs & kFilePermissionLocalStore) ||
                (mine & kFilePermissionAppResource) != (theirs & kFilePermissionAppResource))
                return null;
            var a: Array = _getNativePathFor(this).split(_separator);
            var b: Array = _getNativePathFor(ref).split(_separator);
            if (a.length == 1 && a[0] == "")
                a = [];
            if (b.length == 1 && b[0] == "")
                b = [];
            if (!withDotDot && b.length < a.length)
                return null;
            var n: int = 0;
            while (n < a.length && n < b.length && a[n] == b[n])
                n++;
            if (!withDotDot) {
                if (n != a.length)
                    return null;
            } else {
                if (n < 1)
                    return null;
                if (n < 3 && a[0] == "" && (a[1] == "mnt" || a[1] == "Volumes"))
                    return null;
            }
            var parts: Array = [];
            for (var i: int = n; i < a.length; i++)
                parts.push("..");
            return parts.concat(b.slice(n)).join("/");
        }

        public function get nativePath(): String {
            _checkPathAccessFor(this);
            return _getNativePath(this);
        }
        public function set nativePath(value: String): void {
            _checkAccessFor(null);
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "nativePath");
            if (value.length == 0 || pathIsRelative(value))
                Error.throwError(ArgumentError, kInvalidParamError);
            _setFileInfo(normalizePath(value), kFilePermissionProgrammatic, 0);
        }

        public function canonicalize(): void {
            _checkPathAccessFor(this);
            var canonical: String = _getCanonicalPath();
            var path: String = normalizePath(canonical);
            var redline: uint = _getRedlineFor(this);
            var flags: uint = _getFlagsFor(this);
            if (redline != 0 && !pathHasPrefix(path, canonical.substr(0, redline))) {
                flags = kFilePermissionProgrammatic;
                redline = 0;
            }
            _setFileInfo(path, flags, redline);
        }

        // "/" and each component, URI-encoded; "/" for none.
        private static function encodedPath(relative: String): String {
            var out: String = "";
            if (relative != "") {
                var parts: Array = relative.split("/");
                for (var i: int = 0; i < parts.length; i++)
                    out += "/" + encodeURIComponent(parts[i]);
            }
            return out == "" ? "/" : out;
        }

        public function get url(): String {
            _checkAccessFor(this);
            var flags: uint = _getFlagsFor(this);
            var relative: String;
            if ((flags & kFilePermissionLocalStore) != 0) {
                relative = applicationStorageDirectory.getRelativePath(this);
                if (relative == null)
                    Error.throwError(IllegalOperationError, kInvalidCallError);
                return "app-storage:" + encodedPath(relative);
            }
            if ((flags & kFilePermissionAppResource) != 0) {
                relative = applicationDirectory.getRelativePath(this);
                if (relative == null)
                    Error.throwError(IllegalOperationError, kInvalidCallError);
                return "app:" + encodedPath(relative);
            }
            var u: String = urlFromPath(_getNativePathFor(this));
            if (u.substr(0, 5) == "file:" && u.substr(0, 8) != "file:///")
                u = "file:///" + u.substr(5).replace(/^\/+/, "");
            return u.replace(fileUrlLocalhostPrefix, "file:///");
        }
        public function set url(value: String): void {
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "url");
            var m: Object = uriParts.exec(value);
            if (m == null || m[2] == null || m[2] == "")
                Error.throwError(ArgumentError, kInvalidParamError);
            var scheme: String = String(m[2]).toLowerCase();
            var authority: String = m[4] == null ? "" : m[4];
            if (authority != "" && authority != "localhost")
                Error.throwError(ArgumentError, kInvalidParamError);
            var path: String = m[5] == null ? "" : m[5];
            if (path.charAt(0) != "/")
                Error.throwError(ArgumentError, kInvalidParamError);
            if (scheme == "file")
                nativePath = pathFromUrl("file://" + path);
            else if (scheme == "app-storage")
                applicationStorageDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
            else if (scheme == "app")
                applicationDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
            else
                Error.throwError(ArgumentError, kInvalidParamError);
        }

        public function clone(): File {
            var path: String = _getNativePathFor(this);
            if (path != null && path != "")
                return getFile(path, _getFlagsFor(this), _getRedlineFor(this));
            return new File();
        }

        // Whether the file lies in the application's install folder (the
        // name is the interface's own).
        private function _isInApplicationStorageDirectory(): Boolean {
            return pathHasPrefix(_getNativePathFor(this), appResourceDirectoryPath);
        }

        public function openWithDefaultApplication(): void {
            if (_isInApplicationStorageDirectory())
                Error.throwError(IllegalOperationError, kFileBadPathName);
            _checkAccessFor(this);
            if (_isBlackListed())
                Error.throwError(IllegalOperationError, kFileAccessDenied);
            if (!exists)
                Error.throwError(IOError, kFileDoesNotExist);
            _openWithDefaultApplication();
        }

        public function get downloaded(): Boolean {
            _checkAccessFor(this);
            return _getDownloadedStatus();
        }
        public function set downloaded(value: Boolean): void {
            _checkAccessFor(this);
            _setDownloadedStatus(value);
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
        override public function cancel(): void {
            _cancel();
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
