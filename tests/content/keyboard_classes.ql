// The keyboard, cursor and 3D constant classes from script: key codes off
// the letter and digit runs, the private-use characters of the function
// keys and their names, a write to a constant, the device's keyboard, and
// the classes that cannot be instantiated.
package {
    import vantel.display.Sprite;
    import vantel.display3D.Context3DClearMask;
    import vantel.display3D.Context3DProfile;
    import vantel.display3D.Context3DTextureFormat;
    import vantel.ui.KeyLocation;
    import vantel.ui.Keyboard;
    import vantel.ui.KeyboardType;
    import vantel.ui.MouseCursor;
    import vantel.ui.Multitouch;
    import vantel.ui.MultitouchInputMode;

    public class Main extends Sprite {
        private function attempt(what: String, f: Function): void {
            try {
                trace(what + ": " + f());
            } catch (e: Error) {
                trace(what + ": " + Object(e).constructor + " " + e.errorID);
            }
        }

        public function Main() {
            trace(Keyboard.NUMPAD, Keyboard.COMMAND, Keyboard.SEARCH, Keyboard.RED, Keyboard.A, Keyboard.NUMBER_9,
                  Keyboard.F15, Keyboard.NUMPAD_ENTER, Keyboard.QUOTE);
            trace(Keyboard.STRING_F35.length, Keyboard.STRING_F35.charCodeAt(0).toString(16),
                  Keyboard.STRING_UPARROW.charCodeAt(0).toString(16),
                  Keyboard.STRING_MODESWITCH.charCodeAt(0).toString(16), Keyboard.CharCodeStrings[0x26]);
            var names: Array = Keyboard.CharCodeStrings;
            trace(names.length, names[0], names[names.length - 1],
                  names[Keyboard.STRING_INSERT.charCodeAt(0) - 0xF700]);
            var keyboard: Object = Keyboard;
            attempt("write A", function (): * { keyboard.A = 1; return Keyboard.A; });
            trace(Keyboard.capsLock, Keyboard.numLock, Keyboard.hasVirtualKeyboard, Keyboard.physicalKeyboardType,
                  Keyboard.isAccessible());
            var make: Class = Keyboard;
            attempt("new Keyboard()", function (): * { return new make(); });
            attempt("new KeyLocation()", function (): * { return new KeyLocation(); });
            attempt("new MouseCursor()", function (): * { return new MouseCursor(); });
            trace(KeyLocation.STANDARD, KeyLocation.LEFT, KeyLocation.RIGHT, KeyLocation.NUM_PAD, KeyLocation.D_PAD,
                  KeyboardType.ALPHANUMERIC, KeyboardType.KEYPAD, KeyboardType.NONE);
            trace(MultitouchInputMode.TOUCH_POINT, MouseCursor.IBEAM, MouseCursor.AUTO, MouseCursor.HAND);
            // The default device is a tablet (multitouch_modes plays on a
            // phone).
            trace("maxTouchPoints " + Multitouch.maxTouchPoints);
            trace(Context3DClearMask.ALL, Context3DTextureFormat.BGR_PACKED, Context3DTextureFormat.BGRA_PACKED,
                  Context3DProfile.BASELINE_EXTENDED);
        }
    }
}
