package vantel.events {
    // Pointer input: presses, releases, clicks, moves, roll-overs and the
    // wheel. The local position and the movement live in the native part
    // (MouseEventObject); the stage position is computed when read.
    // relatedObject is typed Object until the display classes exist.
    [native(cls="MouseEventClass", instance="MouseEventObject", gc="exact", methods="auto")]
    public class MouseEvent extends Event {
        public static const CLICK: String = "click";
        public static const DOUBLE_CLICK: String = "doubleClick";
        public static const MOUSE_DOWN: String = "mouseDown";
        public static const MOUSE_MOVE: String = "mouseMove";
        public static const MOUSE_OUT: String = "mouseOut";
        public static const MOUSE_OVER: String = "mouseOver";
        public static const MOUSE_UP: String = "mouseUp";
        public static const RELEASE_OUTSIDE: String = "releaseOutside";
        public static const MOUSE_WHEEL: String = "mouseWheel";
        public static const ROLL_OUT: String = "rollOut";
        public static const ROLL_OVER: String = "rollOver";
        public static const MIDDLE_CLICK: String = "middleClick";
        public static const MIDDLE_MOUSE_DOWN: String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP: String = "middleMouseUp";
        public static const RIGHT_CLICK: String = "rightClick";
        public static const RIGHT_MOUSE_DOWN: String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP: String = "rightMouseUp";
        public static const CONTEXT_MENU: String = "contextMenu";

        private var m_relatedObject: Object;
        private var m_ctrlKey: Boolean;
        private var m_altKey: Boolean;
        private var m_shiftKey: Boolean;
        private var m_buttonDown: Boolean;
        private var m_delta: int;
        private var m_isRelatedObjectInaccessible: Boolean;
        private var m_commandKey: Boolean;
        private var m_controlKey: Boolean;
        private var m_clickCount: int;

        public function MouseEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false,
                                   localX: Number = undefined, localY: Number = undefined, relatedObject: Object = null,
                                   ctrlKey: Boolean = false, altKey: Boolean = false, shiftKey: Boolean = false,
                                   buttonDown: Boolean = false, delta: int = 0, commandKey: Boolean = false,
                                   controlKey: Boolean = false, clickCount: int = 0) {
            super(type, bubbles, cancelable);
            this.localX = localX;
            this.localY = localY;
            m_relatedObject = relatedObject;
            m_ctrlKey = ctrlKey;
            m_altKey = altKey;
            m_shiftKey = shiftKey;
            m_buttonDown = buttonDown;
            m_delta = delta;
            m_commandKey = commandKey;
            m_controlKey = controlKey;
            m_clickCount = clickCount;
        }

        override public function clone(): Event {
            return new MouseEvent(type, bubbles, cancelable, localX, localY, m_relatedObject, m_ctrlKey, m_altKey,
                                  m_shiftKey, m_buttonDown, m_delta, m_commandKey, m_controlKey, m_clickCount);
        }

        override public function toString(): String {
            return formatToString("MouseEvent", "type", "bubbles", "cancelable", "eventPhase", "localX", "localY",
                                  "stageX", "stageY", "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown",
                                  "delta", "commandKey", "controlKey", "clickCount");
        }

        public native function get localX(): Number;
        public native function set localX(value: Number): void;
        public native function get localY(): Number;
        public native function set localY(value: Number): void;

        public function get relatedObject(): Object {
            return m_relatedObject;
        }
        public function set relatedObject(value: Object): void {
            m_relatedObject = value;
        }
        public function get ctrlKey(): Boolean {
            return m_ctrlKey;
        }
        public function set ctrlKey(value: Boolean): void {
            m_ctrlKey = value;
        }
        public function get altKey(): Boolean {
            return m_altKey;
        }
        public function set altKey(value: Boolean): void {
            m_altKey = value;
        }
        public function get shiftKey(): Boolean {
            return m_shiftKey;
        }
        public function set shiftKey(value: Boolean): void {
            m_shiftKey = value;
        }
        public function get buttonDown(): Boolean {
            return m_buttonDown;
        }
        public function set buttonDown(value: Boolean): void {
            m_buttonDown = value;
        }
        public function get delta(): int {
            return m_delta;
        }
        public function set delta(value: int): void {
            m_delta = value;
        }

        // NaN while either local coordinate is.
        public function get stageX(): Number {
            if (isNaN(localX) || isNaN(localY)) return Number.NaN;
            return getStageX();
        }
        public function get stageY(): Number {
            if (isNaN(localX) || isNaN(localY)) return Number.NaN;
            return getStageY();
        }

        public native function updateAfterEvent(): void;
        private native function getStageX(): Number;
        private native function getStageY(): Number;

        [API("662")]
        public function get isRelatedObjectInaccessible(): Boolean {
            return m_isRelatedObjectInaccessible;
        }
        [API("662")]
        public function set isRelatedObjectInaccessible(value: Boolean): void {
            m_isRelatedObjectInaccessible = value;
        }
        [API("678")]
        public native function get movementX(): Number;
        [API("678")]
        public native function set movementX(value: Number): void;
        [API("678")]
        public native function get movementY(): Number;
        [API("678")]
        public native function set movementY(value: Number): void;

        public function get commandKey(): Boolean {
            return m_commandKey;
        }
        public function set commandKey(value: Boolean): void {
            m_commandKey = value;
        }
        public function get controlKey(): Boolean {
            return m_controlKey;
        }
        public function set controlKey(value: Boolean): void {
            m_controlKey = value;
        }
        public function get clickCount(): int {
            return m_clickCount;
        }
    }
}
