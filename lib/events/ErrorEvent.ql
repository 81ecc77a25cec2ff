package vantel.events {
    // An asynchronous failure: its message text and error number.
    public class ErrorEvent extends TextEvent {
        public static const ERROR: String = "error";

        private var m_errorID: int;

        public function ErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", errorID: int = 0) {
            super(type, bubbles, cancelable, text);
            m_errorID = errorID;
        }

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
    }
}
