package vantel.desktop {
    import vantel.display.BitmapData;
    import vantel.filesystem.File;

    // A clipboard seen as a web page's script sees it: MIME types for the
    // clipboard's formats, the drop-effect names, and the drag options and
    // drop action of one drag.
    public class JSClipboard {
        private static const TEXT_TYPE: String = "text/plain";
        private static const HTML_TYPE: String = "text/html";
        private static const URI_LIST_TYPE: String = "text/uri-list";
        private static const BITMAP_TYPE: String = "image/x-vnd.corvane.nimbra.bitmap";
        private static const FILE_LIST_TYPE: String = "application/x-vnd.corvane.nimbra.file-list";
        // By permission mask: bit 0 copy, bit 1 move, bit 2 link.
        private static const _dropEffectNames: Array =
            ["none", "copy", "move", "copyMove", "link", "copyLink", "linkMove", "all"];

        private var _writable: Boolean;
        private var _forDragging: Boolean;
        private var _clipboard: Clipboard;
        private var _dragOptions: NativeDragOptions;
        private var _dropAction: String;
        private var _propagationStopped: Boolean;

        public function JSClipboard(writable: Boolean, forDragging: Boolean, clipboard: Clipboard = null,
                                    dragOptions: NativeDragOptions = null) {
            super();
            _writable = writable;
            _forDragging = forDragging;
            _clipboard = clipboard == null ? new Clipboard() : clipboard;
            if (forDragging) {
                _dragOptions = dragOptions == null ? new NativeDragOptions() : dragOptions;
                _dropAction = "none";
            }
        }

        // The URIs of a text/uri-list: split where a line break stands
        // between word characters, a first comment line dropped.
        public static function urisFromURIList(list: String): Array {
            var uris: Array = list.split(new RegExp("\\b\\r?\\n\\b"));
            if (uris.length == 0)
                return uris;
            if (/^#/.test(uris[0]))
                uris.shift();
            return uris;
        }

        private static function formatOf(type: String): String {
            if (type == TEXT_TYPE) return ClipboardFormats.TEXT_FORMAT;
            if (type == HTML_TYPE) return ClipboardFormats.HTML_FORMAT;
            if (type == URI_LIST_TYPE) return ClipboardFormats.URL_FORMAT;
            if (type == BITMAP_TYPE) return ClipboardFormats.BITMAP_FORMAT;
            if (type == FILE_LIST_TYPE) return ClipboardFormats.FILE_LIST_FORMAT;
            return type;
        }

        private static function typeOf(format: String): String {
            if (format == ClipboardFormats.TEXT_FORMAT) return TEXT_TYPE;
            if (format == ClipboardFormats.HTML_FORMAT) return HTML_TYPE;
            if (format == ClipboardFormats.URL_FORMAT) return URI_LIST_TYPE;
            if (format == ClipboardFormats.BITMAP_FORMAT) return BITMAP_TYPE;
            if (format == ClipboardFormats.FILE_LIST_FORMAT) return FILE_LIST_TYPE;
            return format;
        }

        public function get dropEffect(): String {
            return _dropAction;
        }
        public function set dropEffect(value: String): void {
            if (!_forDragging)
                return;
            if (value == "copy" || value == "move" || value == "link" || value == "none")
                _dropAction = value;
        }

        public function get effectAllowed(): String {
            if (_dragOptions == null)
                return "all";
            var mask: int = (_dragOptions.allowCopy ? 1 : 0) + (_dragOptions.allowMove ? 2 : 0) +
                            (_dragOptions.allowLink ? 4 : 0);
            return _dropEffectNames[mask];
        }
        public function set effectAllowed(value: String): void {
            if (!_writable)
                return;
            var i: int = _dropEffectNames.indexOf(value);
            if (i < 0)
                return;
            _dragOptions.allowCopy = (i & 1) != 0;
            _dragOptions.allowMove = (i & 2) != 0;
            _dragOptions.allowLink = (i & 4) != 0;
        }

        public function get propagationStopped(): Boolean {
            return _propagationStopped;
        }
        public function set propagationStopped(value: Boolean): void {
            _propagationStopped = value;
        }

        public function getData(type: String): Object {
            return _clipboard.getData(formatOf(type), ClipboardTransferMode.ORIGINAL_PREFERRED);
        }

        public function setData(type: String, data: Object): Boolean {
            if (!_writable)
                return false;
            if (type == TEXT_TYPE || type == HTML_TYPE) {
                if (!(data is String))
                    throw new TypeError("Data for " + type + " must be of type String");
                return _clipboard.setData(formatOf(type), data, true);
            }
            if (type == URI_LIST_TYPE) {
                var uris: Array = urisFromURIList(data as String);
                return uris.length == 1 ? _clipboard.setData(ClipboardFormats.URL_FORMAT, uris[0], true) : false;
            }
            if (type == BITMAP_TYPE) {
                if (!(data is BitmapData))
                    throw new TypeError("Data for " + type + " must be of type vantel.display.BitmapData");
                return _clipboard.setData(ClipboardFormats.BITMAP_FORMAT, data, true);
            }
            if (type == FILE_LIST_TYPE) {
                var refused: String = "Data for " + type +
                                      " must be an array containing objects of type vantel.filesystem.File";
                if (!(data is Array) && !(data != null && data.hasOwnProperty("length")))
                    throw new TypeError(refused);
                var files: Array;
                if (data is Array) {
                    files = data as Array;
                } else {
                    files = [];
                    for (var i: int = 0; i < data.length; i++)
                        files.push(data[i]);
                }
                for (var j: int = 0; j < files.length; j++)
                    if (!(files[j] is File))
                        throw new TypeError(refused);
                return _clipboard.setData(ClipboardFormats.FILE_LIST_FORMAT, files, true);
            }
            return _clipboard.setData(type, data, true);
        }

        public function clearData(type: String): void {
            if (!_writable)
                return;
            _clipboard.clearData(formatOf(type));
        }

        // The native clear applies the clipboard's own write permission.
        public function clearAllData(): void {
            _clipboard.clear();
        }

        public function get types(): Array {
            var result: Array = [];
            var formats: Array = _clipboard.formats;
            for (var i: int = 0; i < formats.length; i++)
                result.push(typeOf(formats[i]));
            return result;
        }

        public function get dragOptions(): NativeDragOptions {
            return _dragOptions;
        }
        public function set dragOptions(value: NativeDragOptions): void {
            _dragOptions = value;
        }

        public function get clipboard(): Clipboard {
            return _clipboard;
        }
    }
}
