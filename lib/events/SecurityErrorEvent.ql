package vantel.events {
    // An operation the security sandbox refused.
    public class SecurityErrorEvent extends ErrorEvent {
        public static const SECURITY_ERROR: String = "securityError";

        public function SecurityErrorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "", errorID: int = 0) {
            super(type, bubbles, cancelable, text, errorID);
        }

        override public function clone(): Event {
            return new SecurityErrorEvent(type, bubbles, cancelable, text, errorID);
        }

        override public function toString(): String {
            return formatToString("SecurityErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
    }
}
