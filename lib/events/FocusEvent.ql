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

    // ---- SoftKeyboardEvent declaration: written by gen-event-classes.py
    // The on-screen keyboard is about to appear, has appeared or has gone,
    // with the object concerned and what triggered it. Every parameter is
    // required. relatedObject is typed Object, as FocusEvent's is.
    [API("670")]
    public class SoftKeyboardEvent extends Event {
        public static const SOFT_KEYBOARD_ACTIVATE: String = "softKeyboardActivate";
        public static const SOFT_KEYBOARD_DEACTIVATE: String = "softKeyboardDeactivate";
        public static const SOFT_KEYBOARD_ACTIVATING: String = "softKeyboardActivating";

        private var m_relatedObject: Object;
        private var m_triggerType: String;

        public function SoftKeyboardEvent(type: String, bubbles: Boolean, cancelable: Boolean, relatedObject: Object, triggerType: String) {
            super(type, bubbles, cancelable);
            this.relatedObject = relatedObject;
            m_triggerType = triggerType;
        }
    // ---- End of SoftKeyboardEvent declaration

        // ---- SoftKeyboardEvent members: written by gen-event-classes.py
        public function get triggerType(): String {
            return m_triggerType;
        }
        public function get relatedObject(): Object {
            return m_relatedObject;
        }
        public function set relatedObject(value: Object): void {
            m_relatedObject = value;
        }

        override public function clone(): Event {
            return new SoftKeyboardEvent(type, bubbles, cancelable, m_relatedObject, m_triggerType);
        }

        override public function toString(): String {
            return formatToString("SoftKeyboardEvent", "type", "bubbles", "cancelable", "relatedObject", "triggerType");
        }
        // ---- End of SoftKeyboardEvent members
    }

    // ---- SoftKeyboardTrigger declaration: written by gen-event-classes.py
    // What made the on-screen keyboard appear or go.
    [API("670")]
    public class SoftKeyboardTrigger {
        public static const CONTENT_TRIGGERED: String = "contentTriggered";
        public static const USER_TRIGGERED: String = "userTriggered";

        public function SoftKeyboardTrigger() {
            super();
        }
    // ---- End of SoftKeyboardTrigger declaration

        // ---- SoftKeyboardTrigger members: written by gen-event-classes.py
        // ---- End of SoftKeyboardTrigger members
    }
}
