package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // One file of the user's device that the user picked in a file dialog:
    // its name, size, type and dates, its upload to a server, the download
    // of a URL into a new file, and loading its bytes or saving bytes into
    // a file the user names. The dialogs, the transfers and their events
    // are native; here are the conversion of what save takes into bytes,
    // load's fresh byte array and the extension of the name.
    [native(cls="FileReferenceClass", instance="FileReferenceObject", gc="exact", methods="auto")]
    public class FileReference extends EventDispatcher {
        private static const kInvalidParamError: uint = 2004;
        private static const kNullPointerError: uint = 2007;
        private static const kInvalidCallError: uint = 2037;
        private static const kLocalSecurityError: uint = 2028;

        public function FileReference() {
            super();
        }

        public native function get creationDate(): Date;
        public native function get creator(): String;
        public native function get modificationDate(): Date;
        public native function get name(): String;
        public native function get size(): Number;
        public native function get type(): String;
        public native function cancel(): void;
        public native function download(request: URLRequest, defaultFileName: String = null): void;
        public native function upload(request: URLRequest, uploadDataFieldName: String = "Filedata",
                                      testUpload: Boolean = false): void;
        [Version("10")]
        public native function get data(): ByteArray;
        private native function _load(data: ByteArray): void;
        private native function _save(data: ByteArray, defaultFileName: String): void;
        public native function browse(typeFilter: Array = null): Boolean;
        [API("661")]
        public native function uploadUnencoded(request: URLRequest): void;
        private static native function _ensureIsRootPlayer(): void;

        // Every load fills a fresh array, which data gives once it is whole.
        [Version("10")]
        public function load(): void {
            _load(new ByteArray());
        }

        // Strings and XML as UTF-8, byte arrays whole (their position left
        // alone), anything else as its string conversion.
        [Version("10")]
        public function save(data: *, defaultFileName: String = null): void {
            _ensureIsRootPlayer();
            var bytes: ByteArray = new ByteArray();
            if (data == null)
                throw new ArgumentError("data");
            if (data is String) {
                bytes.writeUTFBytes(data as String);
            } else if (data is XML) {
                bytes.writeUTFBytes((data as XML).toXMLString());
            } else if (data is ByteArray) {
                bytes.writeBytes(data as ByteArray, 0, 0);
            } else {
                try {
                    bytes.writeUTFBytes(String(data));
                } catch (error: Error) {
                    throw new ArgumentError("data");
                }
            }
            bytes.position = 0;
            if (defaultFileName == null)
                defaultFileName = "";
            _save(bytes, defaultFileName);
        }

        // The text after the name's last "."; null without a name (before
        // any choice, when name itself refuses) or without a dot.
        public function get extension(): String {
            var fileName: String;
            try {
                fileName = name;
            } catch (error: Error) {
                return null;
            }
            if (fileName == null || fileName.length == 0)
                return null;
            var dot: int = fileName.lastIndexOf(".");
            if (dot < 0)
                return null;
            return fileName.substr(dot + 1);
        }
    }
}
