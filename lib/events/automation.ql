package vantel.automation {
    import vantel.events.Event;

    // ---- StageCaptureEvent declaration: written by gen-event-classes.py
    // A stage capture has completed, with the URL of the capture and its
    // checksum. Nothing on this device captures the stage.
    public class StageCaptureEvent extends Event {
        public static const CAPTURE: String = "capture";

        private var m_url: String;
        private var m_checksum: uint;

        public function StageCaptureEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, url: String = "", checksum: uint = 0) {
            super(type, bubbles, cancelable);
            m_url = url;
            m_checksum = checksum;
        }
    // ---- End of StageCaptureEvent declaration

        // ---- StageCaptureEvent members: written by gen-event-classes.py
        public function get url(): String {
            return m_url;
        }
        public function get checksum(): uint {
            return m_checksum;
        }

        override public function clone(): Event {
            return new StageCaptureEvent(type, bubbles, cancelable, m_url, m_checksum);
        }

        override public function toString(): String {
            return formatToString("StageCaptureEvent", "type", "bubbles", "cancelable", "eventPhase", "url", "checksum");
        }
        // ---- End of StageCaptureEvent members
    }
}
