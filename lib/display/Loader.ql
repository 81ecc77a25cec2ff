package vantel.display {
    import vantel.desktop.IFilePromise;
    import vantel.errors.IOError;
    import vantel.errors.IllegalOperationError;
    import vantel.events.Event;
    import vantel.events.IEventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.UncaughtErrorEvents;
    import vantel.net.URLRequest;
    import vantel.system.ApplicationDomain;
    import vantel.system.LoaderContext;
    import vantel.system.SecurityDomain;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    // Loads one piece of content at a time (a content file or an image) from
    // a URL, from bytes or from a file promise and shows it as its only
    // child. The load's events arrive on contentLoaderInfo. The context of a
    // load is turned into plain values here; the loading itself is native.
    [native(cls="LoaderClass", instance="LoaderObject", gc="exact", methods="auto")]
    public class Loader extends DisplayObjectContainer {
        private static const kStreamError: uint = 2032;
        private static const kNullPointerError: uint = 2007;
        // A promise's bytes are handed over in blocks of at most this size.
        private static const kPromiseBlock: uint = 200000;

        private var _stream: IDataInput;
        private var _iED: IEventDispatcher;
        private var _ba: ByteArray;
        private var _isPromiseLoading: Boolean;

        public function Loader() {
            super();
        }

        public native function get content(): DisplayObject;
        public native function get contentLoaderInfo(): LoaderInfo;

        // Fills in what a caller left out: a context, and a domain of its own
        // under the current one. The caller's context is changed in place.
        private function _buildLoaderContext(context: LoaderContext): LoaderContext {
            if (context == null)
                context = new LoaderContext(false, null, null);
            if (context.applicationDomain == null)
                context.applicationDomain = new ApplicationDomain(ApplicationDomain.currentDomain);
            return context;
        }

        private static function cloneParams(context: LoaderContext): void {
            var copy: Object = {};
            var given: Object = context.parameters;
            for (var name: String in given)
                copy[name] = given[name];
            context.parameters = copy;
        }

        public function load(request: URLRequest, context: LoaderContext = null): void {
            var c: LoaderContext = _buildLoaderContext(context);
            if (c.imageDecodingPolicy == null)
                throw new ArgumentError();
            var deblocking: Number = _getJPEGLoaderContextdeblockingfilter(c);
            if (c.parameters != null)
                cloneParams(c);
            _load(request, c.checkPolicyFile, c.applicationDomain, c.securityDomain, c.requestedContentParent,
                  c.parameters, deblocking, c.allowCodeImport, c.imageDecodingPolicy);
        }

        public function loadBytes(bytes: ByteArray, context: LoaderContext = null): void {
            var c: LoaderContext = _buildLoaderContext(context);
            var deblocking: Number = _getJPEGLoaderContextdeblockingfilter(c);
            if (c.parameters != null)
                cloneParams(c);
            _loadBytes(bytes, c.checkPolicyFile, c.applicationDomain, c.securityDomain, c.requestedContentParent,
                       c.parameters, deblocking, c.allowCodeImport, c.imageDecodingPolicy);
        }

        [API("669")]
        public function loadFilePromise(promise: IFilePromise, context: LoaderContext = null): void {
            var c: LoaderContext = _buildLoaderContext(context);
            var deblocking: Number = _getJPEGLoaderContextdeblockingfilter(c);
            if (promise == null)
                Error.throwError(ArgumentError, kNullPointerError, "promise");
            if (c.parameters != null)
                cloneParams(c);
            _loadFilePromiseStart(c.checkPolicyFile, c.applicationDomain, c.securityDomain, c.requestedContentParent,
                                  c.parameters, deblocking, c.allowCodeImport);
            _ba = new ByteArray();
            var file: Object = promise;
            if (file.isAsync) {
                _iED = file as IEventDispatcher;
                registerPromiseStreamListeners();
            }
            _stream = file.open() as IDataInput;
            if (_stream == null) {
                unregisterPromiseStreamListeners();
                _dispatchIOErrorEvent(kStreamError);
                return;
            }
            _isPromiseLoading = true;
            if (!file.isAsync) {
                promiseReadBytes();
                if (_isPromiseLoading)
                    _promiseLoadCompleted();
            }
        }

        public function close(): void {
            if (_iED) {
                if (!_isPromiseLoading)
                    Error.throwError(IOError, 2029);
                unregisterPromiseStreamListeners();
                Object(_iED).close();
            }
            _isPromiseLoading = false;
            _close();
        }

        public function unload(): void {
            _isPromiseLoading = false;
            if (_iED) {
                unregisterPromiseStreamListeners();
                Object(_iED).close();
            }
            _unload(false, false);
        }

        [Version("10")]
        public function unloadAndStop(gc: Boolean = true): void {
            _unload(true, gc);
        }

        [Inspectable(environment="none")]
        override public function addChild(child: DisplayObject): DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        [Inspectable(environment="none")]
        override public function addChildAt(child: DisplayObject, index: int): DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        [Inspectable(environment="none")]
        override public function removeChild(child: DisplayObject): DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        [Inspectable(environment="none")]
        override public function removeChildAt(index: int): DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        [Inspectable(environment="none")]
        override public function setChildIndex(child: DisplayObject, index: int): void {
            Error.throwError(IllegalOperationError, 2069);
        }

        [Version("10.1")]
        public function get uncaughtErrorEvents(): UncaughtErrorEvents {
            var events: UncaughtErrorEvents = _getUncaughtErrorEvents();
            if (!events) {
                events = new UncaughtErrorEvents();
                _setUncaughtErrorEvents(events);
            }
            return events;
        }

        private function registerPromiseStreamListeners(): void {
            _iED.addEventListener(Event.COMPLETE, onPromiseComplete);
            _iED.addEventListener("progress", onPromiseProgress);
            _iED.addEventListener("socketData", onPromiseProgress);
            _iED.addEventListener(Event.CLOSE, onPromiseClose);
            _iED.addEventListener(IOErrorEvent.IO_ERROR, onPromiseIOError);
        }

        private function unregisterPromiseStreamListeners(): void {
            if (!_iED)
                return;
            _iED.removeEventListener(Event.COMPLETE, onPromiseComplete);
            _iED.removeEventListener("progress", onPromiseProgress);
            _iED.removeEventListener("socketData", onPromiseProgress);
            _iED.removeEventListener(Event.CLOSE, onPromiseClose);
            _iED.removeEventListener(IOErrorEvent.IO_ERROR, onPromiseIOError);
        }

        // Hands what the promise has over in blocks: full ones while more
        // than a block is there, then the rest.
        private function promiseReadBytes(): void {
            if (!_stream)
                return;
            while (_stream.bytesAvailable > kPromiseBlock && _isPromiseLoading) {
                _stream.readBytes(_ba, 0, kPromiseBlock);
                _promiseLoadProgress(_ba);
            }
            if (_isPromiseLoading && _stream.bytesAvailable > 0) {
                _stream.readBytes(_ba, 0, _stream.bytesAvailable);
                _promiseLoadProgress(_ba);
            }
        }

        private function onPromiseComplete(event: Event): void {
            unregisterPromiseStreamListeners();
            if (_isPromiseLoading) {
                promiseReadBytes();
                _promiseLoadCompleted();
            }
            _isPromiseLoading = false;
        }

        private function onPromiseProgress(event: Event): void {
            promiseReadBytes();
        }

        private function onPromiseClose(event: Event): void {
            unregisterPromiseStreamListeners();
            _isPromiseLoading = false;
            _promiseLoadClose();
        }

        private function onPromiseIOError(event: IOErrorEvent): void {
            unregisterPromiseStreamListeners();
            _isPromiseLoading = false;
            _dispatchIOErrorEvent(event.errorID);
        }

        private native function _load(request: URLRequest, checkPolicyFile: Boolean, applicationDomain: ApplicationDomain,
                                      securityDomain: SecurityDomain, requestedContentParent: DisplayObjectContainer,
                                      parameters: Object, deblockingFilter: Number, allowCodeImport: Boolean,
                                      imageDecodingPolicy: String): void;
        private native function _loadBytes(bytes: ByteArray, checkPolicyFile: Boolean, applicationDomain: ApplicationDomain,
                                           securityDomain: SecurityDomain, requestedContentParent: DisplayObjectContainer,
                                           parameters: Object, deblockingFilter: Number, allowCodeImport: Boolean,
                                           imageDecodingPolicy: String): void;
        private native function _loadFilePromiseStart(checkPolicyFile: Boolean, applicationDomain: ApplicationDomain,
                                                      securityDomain: SecurityDomain, requestedContentParent: DisplayObjectContainer,
                                                      parameters: Object, deblockingFilter: Number,
                                                      allowCodeImport: Boolean): void;
        private native function _promiseLoadProgress(bytes: ByteArray): void;
        private native function _promiseLoadCompleted(): void;
        private native function _promiseLoadClose(): void;
        private native function _dispatchIOErrorEvent(errorID: int): void;
        private native function _close(): void;
        private native function _unload(stop: Boolean, gc: Boolean): void;
        private native function _getJPEGLoaderContextdeblockingfilter(context: Object): Number;
        private native function _getUncaughtErrorEvents(): UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value: UncaughtErrorEvents): void;
    }
}
