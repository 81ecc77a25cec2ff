package vantel.events {
    // ---- ProgressEvent declaration: written by gen-event-classes.py
    // How far a load has come: the bytes loaded and the total, both stored
    // as they are given.
    public class ProgressEvent extends Event {
        public static const PROGRESS: String = "progress";
        public static const SOCKET_DATA: String = "socketData";
        [API("668")]
        public static const STANDARD_OUTPUT_DATA: String = "standardOutputData";
        [API("668")]
        public static const STANDARD_ERROR_DATA: String = "standardErrorData";
        [API("668")]
        public static const STANDARD_INPUT_PROGRESS: String = "standardInputProgress";

        private var m_bytesLoaded: Number;
        private var m_bytesTotal: Number;

        public function ProgressEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, bytesLoaded: Number = 0, bytesTotal: Number = 0) {
            super(type, bubbles, cancelable);
            m_bytesLoaded = bytesLoaded;
            m_bytesTotal = bytesTotal;
        }
    // ---- End of ProgressEvent declaration

        // ---- ProgressEvent members: written by gen-event-classes.py
        public function get bytesLoaded(): Number {
            return m_bytesLoaded;
        }
        public function set bytesLoaded(value: Number): void {
            m_bytesLoaded = value;
        }
        public function get bytesTotal(): Number {
            return m_bytesTotal;
        }
        public function set bytesTotal(value: Number): void {
            m_bytesTotal = value;
        }

        override public function clone(): Event {
            return new ProgressEvent(type, bubbles, cancelable, m_bytesLoaded, m_bytesTotal);
        }

        override public function toString(): String {
            return formatToString("ProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesLoaded", "bytesTotal");
        }
        // ---- End of ProgressEvent members
    }
}
