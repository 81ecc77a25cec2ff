package vantel.events {
    // ---- FocusEvent declaration: written by gen-event-classes.py
    // A change of the keyboard focus: an object gained or lost it, or the
    // keyboard or the mouse is about to move it (cancelable), with the
    // object on the other side of the change. relatedObject is typed
    // Object, as MouseEvent's is.
    public class FocusEvent extends Event {
        public static const FOCUS_IN: String = "focusIn";
        public static const FOCUS_OUT: String = "focusOut";
        public static const KEY_FOCUS_CHANGE: String = "keyFocusChange";
        public static const MOUSE_FOCUS_CHANGE: String = "mouseFocusChange";

        private var m_relatedObject: Object;
        private var m_shiftKey: Boolean;
        private var m_keyCode: uint;
        private var m_isRelatedObjectInaccessible: Boolean;
        private var m_direction: String;

        public function FocusEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false, relatedObject: Object = null, shiftKey: Boolean = false, keyCode: uint = 0, direction: String = "none") {
            super(type, bubbles, cancelable);
            m_relatedObject = relatedObject;
            m_shiftKey = shiftKey;
            m_keyCode = keyCode;
            m_direction = direction;
        }
    // ---- End of FocusEvent declaration

        // ---- FocusEvent members: written by gen-event-classes.py
        public function get relatedObject(): Object {
            return m_relatedObject;
        }
        public function set relatedObject(value: Object): void {
            m_relatedObject = value;
        }
        public function get shiftKey(): Boolean {
            return m_shiftKey;
        }
        public function set shiftKey(value: Boolean): void {
            m_shiftKey = value;
        }
        public function get keyCode(): uint {
            return m_keyCode;
        }
        public function set keyCode(value: uint): void {
            m_keyCode = value;
        }
        public function get isRelatedObjectInaccessible(): Boolean {
            return m_isRelatedObjectInaccessible;
        }
        public function set isRelatedObjectInaccessible(value: Boolean): void {
            m_isRelatedObjectInaccessible = value;
        }
        public function get direction(): String {
            return m_direction;
        }
        public function set direction(value: String): void {
            m_direction = value;
        }

        override public function clone(): Event {
            return new FocusEvent(type, bubbles, cancelable, m_relatedObject, m_shiftKey, m_keyCode, m_direction);
        }

        override public function toString(): String {
            return formatToString("FocusEvent", "type", "bubbles", "cancelable", "eventPhase", "relatedObject", "shiftKey", "keyCode", "direction");
        }
        // ---- End of FocusEvent members
    }
}
