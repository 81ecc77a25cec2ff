package vantel.events {
    import vantel.errors.SQLError;

    // ---- TextEvent declaration: written by gen-event-classes.py
    // Text a user typed or the target of an activated link; the player may
    // attach the key record that produced the text (TextEventObject).
    [native(cls="TextEventClass", instance="TextEventObject", gc="exact", methods="auto")]
    public class TextEvent extends Event {
        public static const LINK: String = "link";
        public static const TEXT_INPUT: String = "textInput";

        private var m_text: String;

        public function TextEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "") {
            super(type, bubbles, cancelable);
            m_text = text;
        }
    // ---- End of TextEvent declaration

        // ---- TextEvent members: written by gen-event-classes.py
        public function get text(): String {
            return m_text;
        }
        public function set text(value: String): void {
            m_text = value;
        }

        override public function clone(): Event {
            var copy: TextEvent = new TextEvent(type, bubbles, cancelable, m_text);
            copy.copyNativeData(this);
            return copy;
        }

        override public function toString(): String {
            return formatToString("TextEvent", "type", "bubbles", "cancelable", "eventPhase", "text");
        }
        // ---- End of TextEvent members

        private native function copyNativeData(other: TextEvent): void;
    }

    // ---- DataEvent declaration: written by gen-event-classes.py
    // A block of text data that arrived; its data is TextEvent's text.
    public class DataEvent extends TextEvent {
        public static const DATA: String = "data";
        public static const UPLOAD_COMPLETE_DATA: String = "uploadCompleteData";

        public function DataEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, data: String = "") {
            super(type, bubbles, cancelable, data);
        }
    // ---- End of DataEvent declaration

        // data and text are one value: TextEvent's own accessors, not an
        // override of them.
        public function get data(): String {
            return super.text;
        }
        public function set data(value: String): void {
            super.text = value;
        }

        // ---- DataEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new DataEvent(type, bubbles, cancelable, data);
        }

        override public function toString(): String {
            return formatToString("DataEvent", "type", "bubbles", "cancelable", "eventPhase", "data");
        }
        // ---- End of DataEvent members
    }

    // ---- ErrorEvent declaration: written by gen-event-classes.py
    // An asynchronous failure: its message text and error number.
    public class ErrorEvent extends TextEvent {
        public static const ERROR: String = "error";

        private var m_errorID: int;

        public function ErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", errorID: int = 0) {
            super(type, bubbles, cancelable, text);
            m_errorID = errorID;
        }
    // ---- End of ErrorEvent declaration

        // ---- ErrorEvent members: written by gen-event-classes.py
        [API("661")]
        public function get errorID(): int {
            return m_errorID;
        }

        override public function clone(): Event {
            return new ErrorEvent(type, bubbles, cancelable, text, m_errorID);
        }

        override public function toString(): String {
            return formatToString("ErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
        // ---- End of ErrorEvent members
    }

    // ---- IOErrorEvent declaration: written by gen-event-classes.py
    // A failed input or output operation.
    public class IOErrorEvent extends ErrorEvent {
        public static const IO_ERROR: String = "ioError";
        [Inspectable(environment="none")]
        public static const NETWORK_ERROR: String = "networkError";
        [Inspectable(environment="none")]
        public static const DISK_ERROR: String = "diskError";
        [Inspectable(environment="none")]
        public static const VERIFY_ERROR: String = "verifyError";
        [API("668")]
        [Inspectable(environment="none")]
        public static const STANDARD_INPUT_IO_ERROR: String = "standardInputIoError";
        [API("668")]
        [Inspectable(environment="none")]
        public static const STANDARD_OUTPUT_IO_ERROR: String = "standardOutputIoError";
        [API("668")]
        [Inspectable(environment="none")]
        public static const STANDARD_ERROR_IO_ERROR: String = "standardErrorIoError";

        public function IOErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", errorID: int = 0) {
            super(type, bubbles, cancelable, text, errorID);
        }
    // ---- End of IOErrorEvent declaration

        // ---- IOErrorEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new IOErrorEvent(type, bubbles, cancelable, text, errorID);
        }

        override public function toString(): String {
            return formatToString("IOErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
        // ---- End of IOErrorEvent members
    }

    // ---- SecurityErrorEvent declaration: written by gen-event-classes.py
    // An operation the security sandbox refused.
    public class SecurityErrorEvent extends ErrorEvent {
        public static const SECURITY_ERROR: String = "securityError";

        public function SecurityErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", errorID: int = 0) {
            super(type, bubbles, cancelable, text, errorID);
        }
    // ---- End of SecurityErrorEvent declaration

        // ---- SecurityErrorEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new SecurityErrorEvent(type, bubbles, cancelable, text, errorID);
        }

        override public function toString(): String {
            return formatToString("SecurityErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
        // ---- End of SecurityErrorEvent members
    }

    // ---- AsyncErrorEvent declaration: written by gen-event-classes.py
    // An error thrown where no caller could catch it; its number is the
    // error's own.
    public class AsyncErrorEvent extends ErrorEvent {
        public static const ASYNC_ERROR: String = "asyncError";

        public var error: Error;

        public function AsyncErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", error: Error = null) {
            this.error = error;
            super(type, bubbles, cancelable, text, error != null ? error.errorID : 0);
        }
    // ---- End of AsyncErrorEvent declaration

        // ---- AsyncErrorEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new AsyncErrorEvent(type, bubbles, cancelable, text, error);
        }

        override public function toString(): String {
            return formatToString("AsyncErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "error", "errorID");
        }
        // ---- End of AsyncErrorEvent members
    }

    // ---- SQLErrorEvent declaration: written by gen-event-classes.py
    // A failed operation of a database connection, with its SQLError; the
    // text and number are the error's.
    [API("661")]
    public class SQLErrorEvent extends ErrorEvent {
        public static const ERROR: String = "error";

        private var _error: SQLError;

        public function SQLErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, error: SQLError = null) {
            super(type, bubbles, cancelable, messageOf(error), error != null ? error.errorID : 0);
            _error = error;
        }
    // ---- End of SQLErrorEvent declaration

        // The error's message as a String: an undefined or null message
        // gives the null String; no error gives "".
        private static function messageOf(error: SQLError): String {
            if (error == null) return "";
            var message: String = error.message;
            return message;
        }

        // ---- SQLErrorEvent members: written by gen-event-classes.py
        public function get error(): SQLError {
            return _error;
        }

        override public function clone(): Event {
            return new SQLErrorEvent(type, bubbles, cancelable, error);
        }

        override public function toString(): String {
            return formatToString("SQLErrorEvent", "type", "bubbles", "cancelable", "error");
        }
        // ---- End of SQLErrorEvent members
    }

    // ---- UncaughtErrorEvent declaration: written by gen-event-classes.py
    // An error no script code caught, or an error event no listener took.
    [API("667")]
    public class UncaughtErrorEvent extends ErrorEvent {
        public static const UNCAUGHT_ERROR: String = "uncaughtError";

        private var _error: *;

        public function UncaughtErrorEvent(type: String = "uncaughtError", bubbles: Boolean = true, cancelable: Boolean = true, error: * = null) {
            super(type, bubbles, cancelable);
            _error = error;
        }
    // ---- End of UncaughtErrorEvent declaration

        // ---- UncaughtErrorEvent members: written by gen-event-classes.py
        public function get error(): * {
            return _error;
        }

        override public function clone(): Event {
            return new UncaughtErrorEvent(type, bubbles, cancelable, _error);
        }

        override public function toString(): String {
            return formatToString("UncaughtErrorEvent", "type", "bubbles", "cancelable", "eventPhase");
        }
        // ---- End of UncaughtErrorEvent members
    }

    // ---- HTMLUncaughtScriptExceptionEvent declaration: written by gen-event-classes.py
    // An exception of script code inside an HTML page, with the page's stack
    // trace; the trace is copied on its first read.
    [API("661")]
    public class HTMLUncaughtScriptExceptionEvent extends Event {
        public static const UNCAUGHT_SCRIPT_EXCEPTION = "uncaughtScriptException";

        private var m_stackTraceToCopy: Array;
        private var m_stackTrace: Array;
        public var exceptionValue: *;

        public function HTMLUncaughtScriptExceptionEvent(exceptionValue: *) {
            super(UNCAUGHT_SCRIPT_EXCEPTION, false, true);
            this.exceptionValue = exceptionValue;
            takeStackTrace(exceptionValue);
        }
    // ---- End of HTMLUncaughtScriptExceptionEvent declaration

        // A stackTrace of the exception is kept to be copied on the first
        // read; without one the trace is null.
        private function takeStackTrace(value: *): void {
            if ("stackTrace" in value) {
                m_stackTraceToCopy = value.stackTrace;
                m_stackTrace = null;
            } else {
                stackTrace = null;
            }
        }

        // A shallow copy of the pending trace, made once.
        public function get stackTrace(): Array {
            if (m_stackTraceToCopy != null) {
                var source: Array = m_stackTraceToCopy;
                m_stackTraceToCopy = null;
                m_stackTrace = new Array();
                for each (var frame: * in source)
                    m_stackTrace.push(frame);
            }
            return m_stackTrace;
        }
        public function set stackTrace(value: Array): void {
            m_stackTrace = value;
            m_stackTraceToCopy = null;
        }

        // ---- HTMLUncaughtScriptExceptionEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new HTMLUncaughtScriptExceptionEvent(exceptionValue);
        }
        // ---- End of HTMLUncaughtScriptExceptionEvent members
    }

    // ---- UncaughtErrorEvents declaration: written by gen-event-classes.py
    // Where listeners for the uncaught errors of a content file register.
    [API("667")]
    public class UncaughtErrorEvents extends EventDispatcher {
        public function UncaughtErrorEvents() {
            super();
        }
    // ---- End of UncaughtErrorEvents declaration

        // ---- UncaughtErrorEvents members: written by gen-event-classes.py
        // ---- End of UncaughtErrorEvents members
    }

    // ---- IMEEvent declaration: written by gen-event-classes.py
    // An input-method composition starts (the player reads the client a
    // listener stored) or produced text. imeClient is typed Object until the
    // text fields' input-method client interface exists.
    public class IMEEvent extends TextEvent {
        public static const IME_COMPOSITION: String = "imeComposition";
        [API("667")]
        public static const IME_START_COMPOSITION: String = "imeStartComposition";

        private var m_imeClient: Object;

        public function IMEEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", imeClient: Object = null) {
            super(type, bubbles, cancelable, text);
            m_imeClient = imeClient;
        }
    // ---- End of IMEEvent declaration

        // ---- IMEEvent members: written by gen-event-classes.py
        [API("667")]
        public function get imeClient(): Object {
            return m_imeClient;
        }
        [API("667")]
        public function set imeClient(value: Object): void {
            m_imeClient = value;
        }

        override public function clone(): Event {
            return new IMEEvent(type, bubbles, cancelable, text, imeClient);
        }

        override public function toString(): String {
            return formatToString("IMEEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "imeClient");
        }
        // ---- End of IMEEvent members
    }
}
