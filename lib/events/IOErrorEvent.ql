package vantel.events {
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

        override public function clone(): Event {
            return new IOErrorEvent(type, bubbles, cancelable, text, errorID);
        }

        override public function toString(): String {
            return formatToString("IOErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
    }
}
