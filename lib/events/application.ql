package vantel.events {
    import vantel.filesystem.File;
    import vantel.filesystem.StorageVolume;
    import vantel.geom.Rectangle;

    // ---- InvokeEvent declaration: written by gen-event-classes.py
    // The application was invoked, with the working directory, the
    // arguments and the reason; the runtime queues those that come before
    // anybody listens.
    [API("661")]
    public class InvokeEvent extends Event {
        public static const INVOKE: String = "invoke";

        private var m_dir: File;
        private var m_argv: Array;
        private var m_reason: String;

        public function InvokeEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, dir: File = null, argv: Array = null, reason: String = "standard") {
            super(type, bubbles, cancelable);
            m_dir = dir;
            m_argv = argv;
            m_reason = reason;
        }
    // ---- End of InvokeEvent declaration

        // ---- InvokeEvent members: written by gen-event-classes.py
        public function get currentDirectory(): File {
            return m_dir;
        }
        public function get arguments(): Array {
            return m_argv;
        }
        [API("664")]
        public function get reason(): String {
            return m_reason;
        }

        override public function clone(): Event {
            return new InvokeEvent(type, bubbles, cancelable, m_dir, m_argv, m_reason);
        }
        // ---- End of InvokeEvent members
    }

    // ---- BrowserInvokeEvent declaration: written by gen-event-classes.py
    // The application was invoked from a web page, with the arguments, the
    // page's sandbox type and security domain, whether it came over HTTPS
    // and whether a user action started it. Every argument is required.
    [API("661")]
    public class BrowserInvokeEvent extends Event {
        public static const BROWSER_INVOKE: String = "browserInvoke";

        private var m_arguments: Array;
        private var m_sandboxType: String;
        private var m_securityDomain: String;
        private var m_isHTTPS: Boolean;
        private var m_isUserEvent: Boolean;

        public function BrowserInvokeEvent(type: String, bubbles: Boolean, cancelable: Boolean, arguments: Array, sandboxType: String, securityDomain: String, isHTTPS: Boolean, isUserEvent: Boolean) {
            super(type, bubbles, cancelable);
            m_arguments = arguments;
            m_sandboxType = sandboxType;
            m_securityDomain = securityDomain;
            m_isHTTPS = isHTTPS;
            m_isUserEvent = isUserEvent;
        }
    // ---- End of BrowserInvokeEvent declaration

        // ---- BrowserInvokeEvent members: written by gen-event-classes.py
        public function get arguments(): Array {
            return m_arguments;
        }
        public function get sandboxType(): String {
            return m_sandboxType;
        }
        public function get securityDomain(): String {
            return m_securityDomain;
        }
        public function get isHTTPS(): Boolean {
            return m_isHTTPS;
        }
        public function get isUserEvent(): Boolean {
            return m_isUserEvent;
        }

        override public function clone(): Event {
            return new BrowserInvokeEvent(type, bubbles, cancelable, m_arguments, m_sandboxType, m_securityDomain, m_isHTTPS, m_isUserEvent);
        }
        // ---- End of BrowserInvokeEvent members
    }

    // ---- LocationChangeEvent declaration: written by gen-event-classes.py
    // The location of a web view is about to change (cancelable) or has
    // changed.
    [API("669")]
    public class LocationChangeEvent extends Event {
        public static const LOCATION_CHANGE: String = "locationChange";
        public static const LOCATION_CHANGING: String = "locationChanging";

        private var m_location: String;

        public function LocationChangeEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, location: String = null) {
            super(type, bubbles, cancelable);
            m_location = location;
        }
    // ---- End of LocationChangeEvent declaration

        // ---- LocationChangeEvent members: written by gen-event-classes.py
        public function get location(): String {
            return m_location;
        }
        public function set location(value: String): void {
            m_location = value;
        }

        override public function clone(): Event {
            return new LocationChangeEvent(type, bubbles, cancelable, m_location);
        }

        override public function toString(): String {
            return formatToString("LocationChangeEvent", "type", "bubbles", "cancelable", "eventPhase", "location");
        }
        // ---- End of LocationChangeEvent members
    }

    // ---- NativeWindowBoundsEvent declaration: written by gen-event-classes.py
    // A window is moving or resizing, or has, with its bounds before and
    // after (the rectangles are shared, never copied).
    [API("661")]
    public class NativeWindowBoundsEvent extends Event {
        public static const MOVING: String = "moving";
        public static const MOVE: String = "move";
        public static const RESIZING: String = "resizing";
        public static const RESIZE: String = "resize";

        private var m_beforeBounds: Rectangle;
        private var m_afterBounds: Rectangle;

        public function NativeWindowBoundsEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, beforeBounds: Rectangle = null, afterBounds: Rectangle = null) {
            super(type, bubbles, cancelable);
            m_beforeBounds = beforeBounds;
            m_afterBounds = afterBounds;
        }
    // ---- End of NativeWindowBoundsEvent declaration

        // ---- NativeWindowBoundsEvent members: written by gen-event-classes.py
        public function get beforeBounds(): Rectangle {
            return m_beforeBounds;
        }
        public function get afterBounds(): Rectangle {
            return m_afterBounds;
        }

        override public function clone(): Event {
            return new NativeWindowBoundsEvent(type, bubbles, cancelable, m_beforeBounds, m_afterBounds);
        }

        override public function toString(): String {
            return formatToString("NativeWindowBoundsEvent", "type", "bubbles", "cancelable", "beforeBounds", "afterBounds");
        }
        // ---- End of NativeWindowBoundsEvent members
    }

    // ---- NativeWindowDisplayStateEvent declaration: written by gen-event-classes.py
    // A window's display state is changing or has changed, with the state
    // before and after; it bubbles by default.
    [API("661")]
    public class NativeWindowDisplayStateEvent extends Event {
        public static const DISPLAY_STATE_CHANGING: String = "displayStateChanging";
        public static const DISPLAY_STATE_CHANGE: String = "displayStateChange";

        private var m_beforeDisplayState: String;
        private var m_afterDisplayState: String;

        public function NativeWindowDisplayStateEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false, beforeDisplayState: String = "", afterDisplayState: String = "") {
            super(type, bubbles, cancelable);
            m_beforeDisplayState = beforeDisplayState;
            m_afterDisplayState = afterDisplayState;
        }
    // ---- End of NativeWindowDisplayStateEvent declaration

        // ---- NativeWindowDisplayStateEvent members: written by gen-event-classes.py
        public function get beforeDisplayState(): String {
            return m_beforeDisplayState;
        }
        public function get afterDisplayState(): String {
            return m_afterDisplayState;
        }

        override public function clone(): Event {
            return new NativeWindowDisplayStateEvent(type, bubbles, cancelable, m_beforeDisplayState, m_afterDisplayState);
        }

        override public function toString(): String {
            return formatToString("NativeWindowDisplayStateEvent", "type", "bubbles", "cancelable", "beforeDisplayState", "afterDisplayState");
        }
        // ---- End of NativeWindowDisplayStateEvent members
    }

    // ---- NativeProcessExitEvent declaration: written by gen-event-classes.py
    // A native process exited; its exit code stays NaN when it reported
    // none. The constructor stores the code through the setter.
    [Version("nimbra2.0")]
    public class NativeProcessExitEvent extends Event {
        public static const EXIT: String = "exit";

        private var _exitCode: Number;

        public function NativeProcessExitEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, exitCode: Number = undefined) {
            _exitCode = NaN;
            super(type, bubbles, cancelable);
            this.exitCode = exitCode;
        }
    // ---- End of NativeProcessExitEvent declaration

        // ---- NativeProcessExitEvent members: written by gen-event-classes.py
        public function get exitCode(): Number {
            return _exitCode;
        }
        public function set exitCode(value: Number): void {
            _exitCode = value;
        }

        override public function clone(): Event {
            return new NativeProcessExitEvent(type, bubbles, cancelable, exitCode);
        }

        override public function toString(): String {
            return formatToString("NativeProcessExitEvent", "type", "bubbles", "cancelable", "exitCode");
        }
        // ---- End of NativeProcessExitEvent members
    }

    // ---- FileListEvent declaration: written by gen-event-classes.py
    // The files of a directory listing or of a multiple-file selection.
    [API("661")]
    public class FileListEvent extends Event {
        public static const DIRECTORY_LISTING: String = "directoryListing";
        public static const SELECT_MULTIPLE: String = "selectMultiple";

        [ArrayElementType("vantel.filesystem.File")]
        public var files: Array;

        public function FileListEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, files: Array = null) {
            super(type, bubbles, cancelable);
            this.files = files;
        }
    // ---- End of FileListEvent declaration

        // ---- FileListEvent members: written by gen-event-classes.py
        // ---- End of FileListEvent members
    }

    // ---- StorageVolumeChangeEvent declaration: written by gen-event-classes.py
    // A storage volume was mounted or unmounted, with its root directory
    // and its description.
    [Version("nimbra2.0")]
    public class StorageVolumeChangeEvent extends Event {
        public static const STORAGE_VOLUME_MOUNT: String = "storageVolumeMount";
        public static const STORAGE_VOLUME_UNMOUNT: String = "storageVolumeUnmount";

        internal var _rootDirectory: File;
        internal var _volume: StorageVolume;

        public function StorageVolumeChangeEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, rootDirectory: File = null, storageVolume: StorageVolume = null) {
            super(type, bubbles, cancelable);
            _rootDirectory = rootDirectory;
            _volume = storageVolume;
        }
    // ---- End of StorageVolumeChangeEvent declaration

        // ---- StorageVolumeChangeEvent members: written by gen-event-classes.py
        public function get rootDirectory(): File {
            return _rootDirectory;
        }
        public function get storageVolume(): StorageVolume {
            return _volume;
        }

        override public function clone(): Event {
            return new StorageVolumeChangeEvent(type, bubbles, cancelable, _rootDirectory, _volume);
        }

        override public function toString(): String {
            return formatToString("StorageVolumeChangeEvent", "type", "bubbles", "cancelable", "rootDirectory", "storageVolume");
        }
        // ---- End of StorageVolumeChangeEvent members
    }
}
