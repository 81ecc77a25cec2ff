// The touch capabilities of the device and the input mode that chooses
// which of touch points and gestures reach script; all static and native
// (MultitouchClass).
package vantel.ui {
    [native(cls="MultitouchClass", methods="auto")]
    public final class Multitouch {
        public static native function get inputMode(): String;
        public static native function set inputMode(value: String): void;
        public static native function get supportsTouchEvents(): Boolean;
        public static native function get supportsGestureEvents(): Boolean;
        public static native function get supportedGestures(): Vector.<String>;
        public static native function get maxTouchPoints(): int;
        [API("675")]
        public static native function get mapTouchToMouse(): Boolean;
        [API("675")]
        public static native function set mapTouchToMouse(value: Boolean): void;
    }

    public final class MultitouchInputMode {
        public static const NONE: String = "none";
        public static const GESTURE: String = "gesture";
        public static const TOUCH_POINT: String = "touchPoint";
    }
}
