package vantel.media {
    import vantel.desktop.IFilePromise;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IEventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.filesystem.File;
    import vantel.utils.IDataInput;

    // A picture or clip the camera or the camera roll handed over: its
    // path, its kind and its data, read through open. The source's
    // "progress", "complete", I/O errors and "close" are relayed from the
    // promise until the source closes.
    [native(cls="MediaPromiseClass", instance="MediaPromiseObject", gc="exact", methods="auto")]
    public class MediaPromise extends EventDispatcher implements IFilePromise {
        private var _stream: IDataInput = null;

        public function MediaPromise() {
            super();
        }

        public function get isAsync(): Boolean {
            return true;
        }

        public native function get relativePath(): String;
        public native function get mediaType(): String;
        private native function getURI(): String;
        private native function getMediaStreamObject(): InputMediaStream;

        // A promise of a file is read through a file stream, which is not
        // built yet: it gives no source.
        public function open(): IDataInput {
            var uri: String = getURI();
            if (uri != null && uri.length > 0) return null;
            var media: InputMediaStream = getMediaStreamObject();
            if (media == null) return null;
            _stream = media;
            registerEventHandlers();
            media.open();
            return _stream;
        }

        public function close(): void {
            if (_stream is InputMediaStream) InputMediaStream(_stream).close();
        }

        public function reportError(e: ErrorEvent): void {
            dispatchEvent(e);
        }

        // The file of a promise of a file, once files exist; null for the others.
        public function get file(): File {
            return null;
        }

        private function registerEventHandlers(): void {
            if (_stream == null) return;
            var source: IEventDispatcher = IEventDispatcher(_stream);
            source.addEventListener(Event.COMPLETE, reflectURLStreamEvent, false, 0, false);
            source.addEventListener("progress", reflectURLStreamEvent, false, 0, false);
            source.addEventListener(IOErrorEvent.IO_ERROR, reflectURLStreamEvent, false, 0, false);
            source.addEventListener(Event.CLOSE, reflectURLStreamEvent, false, 0, false);
        }

        private function unregisterEventHandlers(): void {
            if (_stream == null) return;
            var source: IEventDispatcher = IEventDispatcher(_stream);
            source.removeEventListener(Event.COMPLETE, reflectURLStreamEvent, false);
            source.removeEventListener("progress", reflectURLStreamEvent, false);
            source.removeEventListener(IOErrorEvent.IO_ERROR, reflectURLStreamEvent, false);
            source.removeEventListener(Event.CLOSE, reflectURLStreamEvent, false);
        }

        private function reflectURLStreamEvent(e: Event): void {
            if (e is IOErrorEvent) {
                reportError(IOErrorEvent(e));
                return;
            }
            dispatchEvent(e);
            if (e.type == Event.CLOSE) unregisterEventHandlers();
        }
    }
}
