package vantel.net {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.utils.ByteArray;

    // The whole response of a request as one value, read through a private
    // URLStream whose events it forwards as its own. On "complete" and on
    // "ioError" (an error page) the bytes received become data: a String,
    // the ByteArray itself, or URLVariables decoded from the text.
    public class URLLoader extends EventDispatcher {
        public var data: *;
        public var dataFormat: String = "text";
        private var stream: URLStream;
        public var bytesLoaded: uint = 0;
        public var bytesTotal: uint = 0;

        public function URLLoader(request: URLRequest = null) {
            data = undefined;
            dataFormat = "text";
            super();
            stream = new URLStream();
            stream.addEventListener("open", redirectEvent);
            stream.addEventListener(IOErrorEvent.IO_ERROR, onComplete);
            stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, redirectEvent);
            stream.addEventListener("httpStatus", redirectEvent);
            stream.addEventListener("progress", onProgress);
            stream.addEventListener("complete", onComplete);
            if (request != null)
                load(request);
        }

        // "httpResponseStatus" is forwarded only once somebody asked for it.
        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                  priority: int = 0, useWeakReference: Boolean = false): void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            if (type == "httpResponseStatus")
                stream.addEventListener("httpResponseStatus", redirectEvent);
        }

        public function load(request: URLRequest): void {
            stream.load(request);
        }

        public function close(): void {
            stream.close();
        }

        private function redirectEvent(event: Event): void {
            dispatchEvent(event);
        }

        private function onComplete(event: Event): void {
            var bytes: ByteArray = new ByteArray();
            stream.readBytes(bytes, 0, 0);
            if (dataFormat === "binary") {
                data = bytes;
            } else if (dataFormat === "variables" && bytes.length > 0) {
                data = new URLVariables(bytes.toString());
            } else {
                data = bytes.toString();
            }
            dispatchEvent(event);
        }

        private function onProgress(event: ProgressEvent): void {
            bytesLoaded = uint(event.bytesLoaded);
            bytesTotal = uint(event.bytesTotal);
            dispatchEvent(event);
        }
    }
}
