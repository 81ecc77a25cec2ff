package vantel.desktop {
    // The names of the clipboard's formats. Names starting with one of the
    // two reserved prefixes are the system's; every other name is a format
    // of the application, kept as a reference to the object and, when
    // asked, as its serialised copy.
    public final class ClipboardFormats {
        internal static const VANTEL_PREFIX: String = "vantel:";
        internal static const NIMBRA_PREFIX: String = "nimbra:";
        internal static const REFERENCE_PREFIX: String = "nimbra:reference:";
        internal static const SERIALIZATION_PREFIX: String = "nimbra:serialization:";
        public static const TEXT_FORMAT: String = "nimbra:text";
        public static const HTML_FORMAT: String = "nimbra:html";
        public static const RICH_TEXT_FORMAT: String = "nimbra:rtf";
        public static const URL_FORMAT: String = "nimbra:url";
        public static const FILE_LIST_FORMAT: String = "nimbra:file list";
        public static const BITMAP_FORMAT: String = "nimbra:bitmap";
        public static const FILE_PROMISE_LIST_FORMAT: String = "nimbra:file promise list";

        public function ClipboardFormats() {
            super();
        }
    }

    // Which of an application format's two copies a read prefers.
    public final class ClipboardTransferMode {
        public static const ORIGINAL_PREFERRED: String = "originalPreferred";
        public static const ORIGINAL_ONLY: String = "originalOnly";
        public static const CLONE_PREFERRED: String = "clonePreferred";
        public static const CLONE_ONLY: String = "cloneOnly";

        public function ClipboardTransferMode() {
            super();
        }
    }
}

package vantel.desktop {
    import vantel.display.BitmapData;
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;
    import vantel.utils.Dictionary;

    // The data of a copy, cut or drag: the system's general clipboard or a
    // private one. The natives move typed data to and from the platform's
    // clipboard and decide when the general one may be read or written;
    // the typed access over them (the format map, the application formats
    // and their two copies, deferred data) is written here.
    [native(cls="ClipboardClass", instance="ClipboardObject", gc="exact", methods="auto")]
    public class Clipboard extends EventDispatcher {
        private static const LIFETIME_ERROR: String = "Attempt to access a dead clipboard";
        private static const READ_ACCESS_ERROR: String = "Reading from clipboard not permitted in this context";
        private static const WRITE_ACCESS_ERROR: String = "Writing to clipboard not permitted in this context";

        // Format name to its store function (value into the clipboard) and
        // its fetch function (the clipboard's contents out).
        private static var _fromVantel: Dictionary;
        private static var _toVantel: Dictionary;
        private static var _wasFormatMapInitialized: Boolean = false;

        public static native function get generalClipboard(): Clipboard;

        public function Clipboard() {
            super();
            initFormatMap();
        }

        private static function isSystemFormat(format: String): Boolean {
            return format.substr(0, ClipboardFormats.VANTEL_PREFIX.length) == ClipboardFormats.VANTEL_PREFIX ||
                format.substr(0, ClipboardFormats.NIMBRA_PREFIX.length) == ClipboardFormats.NIMBRA_PREFIX;
        }

        private static function startsWith(format: String, prefix: String): Boolean {
            return format.substr(0, prefix.length) == prefix;
        }

        private static function initFormatMap(): void {
            if (_wasFormatMapInitialized) return;
            _fromVantel = new Dictionary();
            _toVantel = new Dictionary();
            addFormatMapping(ClipboardFormats.TEXT_FORMAT,
                             function(c: Clipboard, v: String): void { c.putString(v); },
                             function(c: Clipboard): String { return c.getString(); });
            addFormatMapping(ClipboardFormats.HTML_FORMAT,
                             function(c: Clipboard, v: String): void { c.putHTML(v); },
                             function(c: Clipboard): String { return c.getHTML(); });
            addFormatMapping(ClipboardFormats.RICH_TEXT_FORMAT,
                             function(c: Clipboard, v: ByteArray): void { c.putRTF(v); },
                             function(c: Clipboard): ByteArray { return c.getRTF(); });
            addFormatMapping(ClipboardFormats.URL_FORMAT,
                             function(c: Clipboard, v: String): void { c.putURL(v); },
                             function(c: Clipboard): String { return c.getURL(); });
            addFormatMapping(ClipboardFormats.BITMAP_FORMAT,
                             function(c: Clipboard, v: BitmapData): void { c.putBitmapData(v); },
                             function(c: Clipboard): * { return c.getBitmapData(); });
            addFormatMapping(ClipboardFormats.FILE_LIST_FORMAT,
                             function(c: Clipboard, v: Array): void { c.putFileList(v); },
                             function(c: Clipboard): Object { return c.getFileList(); });
            addFormatMapping(ClipboardFormats.FILE_PROMISE_LIST_FORMAT,
                             function(c: Clipboard, v: Array): void { c.putFilePromiseList(v); },
                             function(c: Clipboard): Object { return c.getFilePromiseList(); });
            _wasFormatMapInitialized = true;
        }

        private static function addFormatMapping(format: String, store: Function, fetch: Function): void {
            _fromVantel[format] = store;
            _toVantel[format] = fetch;
        }

        public native function get formats(): Array;
        public native function clear(): void;
        public native function clearData(format: String): void;

        public function setData(format: String, data: Object, serializable: Boolean = true): Boolean {
            if (format == null || data == null) {
                if (qvfVersion >= 10) Error.throwError(TypeError, 2007, format == null ? "format" : "data");
                if (format == null) return false;
            }
            if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT && !supportsFilePromise) return false;
            checkAccess(false, true);
            return convertVantelFormat(format, data, serializable);
        }

        public function setDataHandler(format: String, handler: Function, serializable: Boolean = true): Boolean {
            if (qvfVersion >= 10) {
                if (format == null) Error.throwError(TypeError, 2007, "format");
                if (handler == null) Error.throwError(TypeError, 2007, "handler");
            }
            if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT && !supportsFilePromise) return false;
            checkAccess(false, true);
            var self: Clipboard = this;
            // Run when the data is first needed: the flag lets the write
            // through outside user interaction.
            var fullHandler: Function = function(): void {
                var data: Object = handler();
                self.setHandlerStoringData(true);
                try {
                    self.setData(format, data, serializable);
                } finally {
                    self.setHandlerStoringData(false);
                }
            };
            if (isSystemFormat(format)) {
                if (_fromVantel[format] == undefined) return false;
                nativeSetHandler(format, fullHandler);
                return true;
            }
            nativeSetHandler(ClipboardFormats.REFERENCE_PREFIX + format, fullHandler);
            if (serializable) nativeSetHandler(ClipboardFormats.SERIALIZATION_PREFIX + format, fullHandler);
            return true;
        }

        public function getData(format: String, transferMode: String = "originalPreferred"): Object {
            checkAccess(true, false);
            var direct: Object = convertNativeFormat(format);
            if (direct) return direct;
            var result: Object;
            if (transferMode === ClipboardTransferMode.ORIGINAL_PREFERRED) {
                result = getOriginal(format);
                if (result == undefined) result = getClone(format);
            } else if (transferMode === ClipboardTransferMode.ORIGINAL_ONLY) {
                result = getOriginal(format);
            } else if (transferMode === ClipboardTransferMode.CLONE_PREFERRED) {
                result = getClone(format);
                if (result == undefined) result = getOriginal(format);
            } else if (transferMode === ClipboardTransferMode.CLONE_ONLY) {
                result = getClone(format);
            } else {
                throw new Error("Illegal value for transferMode: " + transferMode);
            }
            return result;
        }

        public function hasFormat(format: String): Boolean {
            checkAccess(false, false);
            return formats.indexOf(format) != -1;
        }

        public native function get supportsFilePromise(): Boolean;

        private function getOriginal(format: String): Object {
            return convertNativeFormat(ClipboardFormats.REFERENCE_PREFIX + format);
        }

        private function getClone(format: String): Object {
            return convertNativeFormat(ClipboardFormats.SERIALIZATION_PREFIX + format);
        }

        public native function get alive(): Boolean;
        public native function get canReadContents(): Boolean;
        public native function get canWriteContents(): Boolean;

        private function checkAccess(read: Boolean, write: Boolean): void {
            if (!alive) throw new IllegalOperationError(LIFETIME_ERROR, 0);
            if (read && !canReadContents) throw new SecurityError(READ_ACCESS_ERROR);
            if (write && !canWriteContents) throw new SecurityError(WRITE_ACCESS_ERROR);
        }

        private function convertNativeFormat(format: String): Object {
            // Coerced: an entry of another type raises 1034.
            var fetch: Function = _toVantel[format];
            if (fetch != null) return fetch(this);
            if (startsWith(format, ClipboardFormats.REFERENCE_PREFIX)) return getObjectReference(format);
            if (startsWith(format, ClipboardFormats.SERIALIZATION_PREFIX)) return getDeserialization(format);
            return null;
        }

        private function convertVantelFormat(format: String, data: Object, serializable: Boolean): Boolean {
            if (isSystemFormat(format)) {
                var store: Function = _fromVantel[format];
                if (store == null) return false;
                store(this, data);
                return true;
            }
            putObjectReference(ClipboardFormats.REFERENCE_PREFIX + format, data);
            if (serializable) putSerialization(ClipboardFormats.SERIALIZATION_PREFIX + format, data);
            return true;
        }

        private function putSerialization(format: String, data: Object): void {
            var bytes: ByteArray = new ByteArray();
            bytes.writeObject(data);
            putByteArray(format, bytes);
        }

        private function getDeserialization(format: String): Object {
            var bytes: ByteArray = getByteArray(format);
            if (bytes == null) return null;
            bytes.position = 0;
            return bytes.readObject();
        }

        // Each entry must be a File; the natives take the files' paths.
        private function putFileList(files: Array): void {
            var paths: Array = [];
            for each (var file: * in files) {
                if (!file || !(file is File))
                    throw new TypeError("Data for file list format must be an array of Files");
                paths.push(Object(file).nativePath);
            }
            nativePutFileList(paths);
        }

        // Each entry must be a file promise with a relative path that stays
        // below its destination ("..": refused).
        private function putFilePromiseList(promises: Array): void {
            var checked: Array = [];
            for each (var promise: * in promises) {
                if (!promise || !(promise is IFilePromise))
                    throw new TypeError("Data for file promise list format must be an array of IFilePromises");
                var path: String = IFilePromise(promise).relativePath;
                if (path == null || path.indexOf("..") != -1) throw new ArgumentError("Invalid relativePath");
                // Read once: a promise's getter may prepare its source.
                var async: Boolean = IFilePromise(promise).isAsync;
                checked.push(new FilePromiseWrapper(IFilePromise(promise)));
            }
            nativePutFilePromiseList(checked);
        }

        private function getFilePromiseList(): Array {
            var promises: Array = [];
            for each (var entry: * in nativeGetFilePromiseList()) {
                if (!entry || !(entry is FilePromiseWrapper))
                    throw new TypeError("An unexpected error occurred while retrieving file promise clipboard data.");
                promises.push(FilePromiseWrapper(entry).filePromise);
            }
            return promises;
        }

        public native function getObjectReference(format: String): *;
        public native function putObjectReference(format: String, object: *): void;
        public native function getByteArray(format: String): ByteArray;
        public native function putByteArray(format: String, bytes: ByteArray): void;
        public native function getString(): String;
        public native function putString(string: String): void;
        public native function getHTML(): String;
        public native function putHTML(html: String): void;
        public native function getRTF(): ByteArray;
        public native function putRTF(rtf: ByteArray): void;
        public native function getURL(): String;
        public native function putURL(url: String): void;
        public native function getBitmapData(): *;
        public native function putBitmapData(bitmapData: Object): void;
        public native function getFileList(): Array;
        public native function nativePutFileList(osPaths: Array): void;
        public native function nativeGetFilePromiseList(): *;
        public native function nativePutFilePromiseList(filePromises: Array): void;
        public native function get qvfVersion(): int;
        public native function setHandlerStoringData(storing: Boolean): void;
        public native function nativeSetHandler(format: String, handler: Function): void;
    }
}
