package {
    import vantel.desktop.IFilePromise;
    import vantel.events.ErrorEvent;
    import vantel.filesystem.FileStream;
    import vantel.utils.IDataInput;

    // A file promise of the scenarios: its data source is a stream the
    // scenario dispatches events on (null: open gives nothing), and what was
    // asked of it goes into its log.
    public class ScenarioPromise implements IFilePromise {
        public var source: FileStream;
        public var asked: Array = [];
        private var _path: String;

        public function ScenarioPromise(path: String, source: FileStream) {
            _path = path;
            this.source = source;
        }

        public function get relativePath(): String {
            return _path;
        }
        public function get isAsync(): Boolean {
            return true;
        }
        public function open(): IDataInput {
            asked.push("open");
            return source;
        }
        public function close(): void {
            asked.push("close");
        }
        public function reportError(e: ErrorEvent): void {
            asked.push("error " + e.errorID);
        }
    }
}
