package vantel.desktop {
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IEventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.utils.IDataInput;

    // What the clipboard keeps of a file promise put on it: the native half
    // gets bound entry points into the promise and hears what its data
    // source reports, as plain calls.
    [native(cls="FilePromiseWrapperClass", instance="FilePromiseWrapperObject", gc="exact", methods="auto")]
    internal class FilePromiseWrapper {
        private var _filePromise: IFilePromise;
        private var _dataSource: IDataInput = null;

        public function FilePromiseWrapper(promise: IFilePromise) {
            super();
            _filePromise = promise;
            nativeInitMethodClosures(open, close, reportError, relativePath, isAsync);
        }

        public function get filePromise(): IFilePromise {
            return _filePromise;
        }

        private function open(): IDataInput {
            _dataSource = _filePromise.open();
            if (_filePromise.isAsync) registerEventHandlers(IEventDispatcher(_dataSource));
            return _dataSource;
        }

        private function close(): void {
            if (_filePromise.isAsync) unregisterEventHandlers(_dataSource as IEventDispatcher);
            _filePromise.close();
        }

        private function reportError(e: ErrorEvent): void {
            _filePromise.reportError(e);
        }

        private function relativePath(): String {
            return _filePromise.relativePath;
        }

        private function isAsync(): Boolean {
            return _filePromise.isAsync;
        }

        private function registerEventHandlers(source: IEventDispatcher): void {
            if (source == null) return;
            source.addEventListener(Event.OPEN, onDataSourceEvent, false, 0, false);
            source.addEventListener(Event.CLOSE, onDataSourceEvent, false, 0, false);
            source.addEventListener(Event.COMPLETE, onDataSourceEvent, false, 0, false);
            source.addEventListener(ProgressEvent.PROGRESS, onDataSourceProgress, false, 0, false);
            source.addEventListener(ProgressEvent.SOCKET_DATA, onDataSourceProgress, false, 0, false);
            source.addEventListener(IOErrorEvent.IO_ERROR, onDataSourceIOError, false, 0, false);
            source.addEventListener(SecurityErrorEvent.SECURITY_ERROR, onDataSourceSecurityError, false, 0, false);
            source.addEventListener(HTTPStatusEvent.HTTP_STATUS, onHTTPStatus, false, 0, false);
            source.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, onHTTPStatus, false, 0, false);
        }

        private function unregisterEventHandlers(source: IEventDispatcher): void {
            if (source == null) return;
            source.removeEventListener(Event.OPEN, onDataSourceEvent, false);
            source.removeEventListener(Event.CLOSE, onDataSourceEvent, false);
            source.removeEventListener(Event.COMPLETE, onDataSourceEvent, false);
            source.removeEventListener(ProgressEvent.PROGRESS, onDataSourceProgress, false);
            source.removeEventListener(ProgressEvent.SOCKET_DATA, onDataSourceProgress, false);
            source.removeEventListener(IOErrorEvent.IO_ERROR, onDataSourceIOError, false);
            source.removeEventListener(SecurityErrorEvent.SECURITY_ERROR, onDataSourceSecurityError, false);
            source.removeEventListener(HTTPStatusEvent.HTTP_STATUS, onHTTPStatus, false);
            source.removeEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, onHTTPStatus, false);
        }

        private function onDataSourceEvent(e: Event): void {
            nativeOnDataSourceEvent(e.type);
        }

        private function onDataSourceProgress(e: ProgressEvent): void {
            nativeOnDataSourceProgress(int(e.bytesLoaded), int(e.bytesTotal));
        }

        private function onDataSourceIOError(e: IOErrorEvent): void {
            nativeOnDataSourceIOError(e.text, e.errorID, e);
        }

        private function onDataSourceSecurityError(e: SecurityErrorEvent): void {
            nativeOnDataSourceSecurityError(e.text, e.errorID, e);
        }

        private function onHTTPStatus(e: HTTPStatusEvent): void {
            nativeOnHTTPStatus(e.status, e);
        }

        private native function nativeInitMethodClosures(open: Function, close: Function, reportError: Function,
                                                         relativePath: Function, isAsync: Function): void;
        private native function nativeOnDataSourceEvent(type: String): void;
        private native function nativeOnDataSourceProgress(bytesLoaded: int, bytesTotal: int): void;
        private native function nativeOnDataSourceIOError(text: String, errorID: int, event: ErrorEvent): void;
        private native function nativeOnDataSourceSecurityError(text: String, errorID: int, event: ErrorEvent): void;
        private native function nativeOnHTTPStatus(status: int, event: Event): void;
    }
}
