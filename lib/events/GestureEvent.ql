package vantel.events {
    // The gestures the stage view recognises: a two-finger tap, press and
    // tap, zoom, pan, rotate and swipe. The local position (and a press and
    // tap's tap position) lives in the native part (GestureEventObject),
    // which the two subclasses share.
    [native(cls="GestureEventClass", instance="GestureEventObject", gc="exact", methods="auto")]
    public class GestureEvent extends Event {
        public static const GESTURE_TWO_FINGER_TAP: String = "gestureTwoFingerTap";

        private var m_phase: String;
        private var m_ctrlKey: Boolean;
        private var m_altKey: Boolean;
        private var m_shiftKey: Boolean;
        private var m_commandKey: Boolean;
        private var m_controlKey: Boolean;

        public function GestureEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false,
                                     phase: String = null, localX: Number = 0, localY: Number = 0,
                                     ctrlKey: Boolean = false, altKey: Boolean = false, shiftKey: Boolean = false,
                                     commandKey: Boolean = false, controlKey: Boolean = false) {
            super(type, bubbles, cancelable);
            m_phase = phase;
            this.localX = localX;
            this.localY = localY;
            m_ctrlKey = ctrlKey;
            m_altKey = altKey;
            m_shiftKey = shiftKey;
            m_commandKey = commandKey;
            m_controlKey = controlKey;
        }

        override public function clone(): Event {
            return new GestureEvent(type, bubbles, cancelable, m_phase, localX, localY, m_ctrlKey, m_altKey,
                                    m_shiftKey, m_commandKey, m_controlKey);
        }

        override public function toString(): String {
            return formatToString("GestureEvent", "type", "bubbles", "cancelable", "phase", "localX", "localY",
                                  "stageX", "stageY", "ctrlKey", "altKey", "shiftKey", "commandKey",
                                  "controlKey");
        }

        public native function get localX(): Number;
        public native function set localX(value: Number): void;
        public native function get localY(): Number;
        public native function set localY(value: Number): void;

        public function get phase(): String {
            return m_phase;
        }
        public function set phase(value: String): void {
            m_phase = value;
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

        // The tap position of PressAndTapGestureEvent.
        internal native function nativeTapLocalX(): Number;
        internal native function nativeTapLocalY(): Number;
        internal native function nativeSetTapLocal(x: Number, y: Number): void;
        internal native function nativeTapStageX(): Number;
        internal native function nativeTapStageY(): Number;
    }

    // A press with one finger and a tap with another; the tap's position
    // beside the press's.
    public class PressAndTapGestureEvent extends GestureEvent {
        public static const GESTURE_PRESS_AND_TAP: String = "gesturePressAndTap";

        public function PressAndTapGestureEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false,
                                                phase: String = null, localX: Number = 0, localY: Number = 0,
                                                tapLocalX: Number = 0, tapLocalY: Number = 0,
                                                ctrlKey: Boolean = false, altKey: Boolean = false,
                                                shiftKey: Boolean = false, commandKey: Boolean = false,
                                                controlKey: Boolean = false) {
            super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                  controlKey);
            this.tapLocalX = tapLocalX;
            this.tapLocalY = tapLocalY;
        }

        override public function clone(): Event {
            return new PressAndTapGestureEvent(type, bubbles, cancelable, phase, localX, localY, tapLocalX,
                                               tapLocalY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
        }

        override public function toString(): String {
            return formatToString("PressAndTapGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                                  "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey",
                                  "commandKey", "controlKey");
        }

        public function get tapLocalX(): Number {
            return nativeTapLocalX();
        }
        public function set tapLocalX(value: Number): void {
            nativeSetTapLocal(value, nativeTapLocalY());
        }
        public function get tapLocalY(): Number {
            return nativeTapLocalY();
        }
        public function set tapLocalY(value: Number): void {
            nativeSetTapLocal(nativeTapLocalX(), value);
        }

        public function get tapStageX(): Number {
            if (isNaN(tapLocalX) || isNaN(tapLocalY)) return Number.NaN;
            return nativeTapStageX();
        }
        public function get tapStageY(): Number {
            if (isNaN(tapLocalX) || isNaN(tapLocalY)) return Number.NaN;
            return nativeTapStageY();
        }
    }

    // A zoom, pan, rotate or swipe: its scale, rotation (degrees) and
    // offsets (a swipe's -1 or 1 on one axis).
    public class TransformGestureEvent extends GestureEvent {
        public static const GESTURE_ZOOM: String = "gestureZoom";
        public static const GESTURE_PAN: String = "gesturePan";
        public static const GESTURE_ROTATE: String = "gestureRotate";
        public static const GESTURE_SWIPE: String = "gestureSwipe";

        private var m_scaleX: Number;
        private var m_scaleY: Number;
        private var m_rotation: Number;
        private var m_offsetX: Number;
        private var m_offsetY: Number;

        public function TransformGestureEvent(type: String, bubbles: Boolean = true, cancelable: Boolean = false,
                                              phase: String = null, localX: Number = 0, localY: Number = 0,
                                              scaleX: Number = 1.0, scaleY: Number = 1.0, rotation: Number = 0,
                                              offsetX: Number = 0, offsetY: Number = 0, ctrlKey: Boolean = false,
                                              altKey: Boolean = false, shiftKey: Boolean = false,
                                              commandKey: Boolean = false, controlKey: Boolean = false) {
            super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                  controlKey);
            m_scaleX = scaleX;
            m_scaleY = scaleY;
            m_rotation = rotation;
            m_offsetX = offsetX;
            m_offsetY = offsetY;
        }

        override public function clone(): Event {
            return new TransformGestureEvent(type, bubbles, cancelable, phase, localX, localY, m_scaleX, m_scaleY,
                                             m_rotation, m_offsetX, m_offsetY, ctrlKey, altKey, shiftKey,
                                             commandKey, controlKey);
        }

        override public function toString(): String {
            return formatToString("TransformGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                                  "localY", "stageX", "stageY", "scaleX", "scaleY", "rotation", "offsetX",
                                  "offsetY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey");
        }

        public function get scaleX(): Number {
            return m_scaleX;
        }
        public function set scaleX(value: Number): void {
            m_scaleX = value;
        }
        public function get scaleY(): Number {
            return m_scaleY;
        }
        public function set scaleY(value: Number): void {
            m_scaleY = value;
        }
        public function get rotation(): Number {
            return m_rotation;
        }
        public function set rotation(value: Number): void {
            m_rotation = value;
        }
        public function get offsetX(): Number {
            return m_offsetX;
        }
        public function set offsetX(value: Number): void {
            m_offsetX = value;
        }
        public function get offsetY(): Number {
            return m_offsetY;
        }
        public function set offsetY(value: Number): void {
            m_offsetY = value;
        }
    }

    public final class GesturePhase {
        public static const BEGIN: String = "begin";
        public static const UPDATE: String = "update";
        public static const END: String = "end";
        public static const ALL: String = "all";
    }
}
