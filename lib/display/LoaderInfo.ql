package vantel.display {
    import vantel.errors.IllegalOperationError;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.UncaughtErrorEvents;
    import vantel.system.ApplicationDomain;
    import vantel.utils.ByteArray;

    // What is known of one loaded piece of content (the application's file,
    // or what a Loader loads) and where the events of its load arrive:
    // "open", "progress", "init", "complete", "unload" and the errors. Its
    // properties about the content answer once "init" was sent.
    [native(cls="LoaderInfoClass", instance="LoaderInfoObject", gc="exact", methods="auto")]
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo() {
            super();
        }

        public static native function getLoaderInfoByDefinition(object: Object): LoaderInfo;

        public native function get loaderURL(): String;
        public native function get url(): String;
        [API("674")]
        public native function get isURLInaccessible(): Boolean;
        public native function get bytesLoaded(): uint;
        public native function get bytesTotal(): uint;
        public native function get applicationDomain(): ApplicationDomain;
        public native function get qvfVersion(): uint;
        public native function get quillonVersion(): uint;
        public native function get frameRate(): Number;
        public native function get width(): int;
        public native function get height(): int;
        public native function get contentType(): String;
        public native function get sharedEvents(): EventDispatcher;
        public native function get sameDomain(): Boolean;
        public native function get childAllowsParent(): Boolean;
        public native function get parentAllowsChild(): Boolean;
        public native function get loader(): Loader;
        public native function get content(): DisplayObject;
        public native function get bytes(): ByteArray;
        public native function get parentSandboxBridge(): Object;
        public native function set parentSandboxBridge(door: Object): void;
        public native function get childSandboxBridge(): Object;
        public native function set childSandboxBridge(door: Object): void;

        // A copy on every read: what the content was given cannot be changed
        // through it.
        public function get parameters(): Object {
            var copy: Object = {};
            var args: Object = _getArgs();
            for (var name: String in args)
                copy[name] = args[name];
            return copy;
        }

        [Inspectable(environment="none")]
        override public function dispatchEvent(event: Event): Boolean {
            Error.throwError(IllegalOperationError, 2118);
            return false;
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

        private native function _getArgs(): Object;
        private native function _getUncaughtErrorEvents(): UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value: UncaughtErrorEvents): void;
    }
}
