package vantel.media {
    import vantel.desktop.IFilePromise;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IEventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.filesystem.File;
    import vantel.filesystem.FileMode;
    import vantel.filesystem.FileStream;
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

        // A file's promise reads it through a file stream opened for reading
        // asynchronously; otherwise the media's own stream. The listeners go
        // on before the source opens.
        public function open(): IDataInput {
            var uri: String = getURI();
            if (uri != null && uri.length > 0) {
                var fileStream: FileStream = new FileStream();
                _stream = fileStream;
                registerEventHandlers();
                fileStream.openAsync(new File(uri), FileMode.READ);
                return _stream;
            }
            var media: InputMediaStream = getMediaStreamObject();
            if (media == null) return null;
            _stream = media;
            registerEventHandlers();
            media.open();
            return _stream;
        }

        public function close(): void {
            if (_stream is InputMediaStream)
                InputMediaStream(_stream).close();
            else if (_stream is FileStream)
                FileStream(_stream).close();
        }

        public function reportError(e: ErrorEvent): void {
            dispatchEvent(e);
        }

        // The media's file, when it is one; null for the others.
        public function get file(): File {
            var uri: String = getURI();
            return uri != null && uri.length > 0 ? new File(uri) : null;
        }

        private function registerEventHandlers(): void {
            if (_stream == null) return;
            var source: IEventDispatcher = IEventDispatcher(_stream);
            source.addEventListener(Event.COMPLETE, reflectURLStreamEvent, false, 0, false);
            source.addEventListener("progress", reflectURLStreamEvent, false, 0, false);
            source.addEventListener(IOErrorEvent.IO_ERROR, reflectURLStreamEvent, false, 0, false);
            source.addEventListener(Event.CLOSE, reflectURLStreamEvent, false, 0, false);
        }

        // The relays leave the source that closed: a stream the promise
        // opened again since then keeps its own.
        private function unregisterEventHandlers(source: IEventDispatcher): void {
            if (source == null) return;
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
            var source: IEventDispatcher = e.target as IEventDispatcher;
            dispatchEvent(e);
            if (e.type == Event.CLOSE) unregisterEventHandlers(source);
        }
    }
}
