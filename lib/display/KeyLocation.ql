package vantel.ui {
    // Where on the keyboard a key of a keyboard event lies.
    public final class KeyLocation {
        public static const STANDARD: uint = 0;
        public static const LEFT: uint = 1;
        public static const RIGHT: uint = 2;
        public static const NUM_PAD: uint = 3;
        [API("669")]
        public static const D_PAD: uint = 4;
    }

    // The kinds of physical keyboard Keyboard.physicalKeyboardType names.
    public final class KeyboardType {
        public static const ALPHANUMERIC: String = "alphanumeric";
        public static const KEYPAD: String = "keypad";
        public static const NONE: String = "none";
    }

    // The names of the mouse cursors.
    public final class MouseCursor {
        public static const AUTO: String = "auto";
        public static const ARROW: String = "arrow";
        public static const BUTTON: String = "button";
        public static const HAND: String = "hand";
        public static const IBEAM: String = "ibeam";
    }
}
