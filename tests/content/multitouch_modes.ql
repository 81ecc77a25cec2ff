// The multitouch class from script on a phone: what the device offers, the
// input mode's errors (null, a name in the wrong case) and a refused
// switch to gestures, which this player does not recognise, leaving the
// mode at "none"; the class cannot be instantiated.
package {
    import vantel.display.Sprite;
    import vantel.ui.Multitouch;
    import vantel.ui.MultitouchInputMode;

    public class Main extends Sprite {
        private function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error, mode " + Multitouch.inputMode);
            } catch (e: Error) {
                trace(what + ": " + Object(e).constructor + " " + e.errorID + ", mode " + Multitouch.inputMode);
            }
        }

        public function Main() {
            trace("mode " + Multitouch.inputMode + ", touch " + Multitouch.supportsTouchEvents + ", gestures " +
                  Multitouch.supportsGestureEvents + ", points " + Multitouch.maxTouchPoints + ", names " +
                  Multitouch.supportedGestures + ", mouse " + Multitouch.mapTouchToMouse);
            trace(MultitouchInputMode.NONE, MultitouchInputMode.GESTURE, MultitouchInputMode.TOUCH_POINT);
            attempt("null", function (): void { Multitouch.inputMode = null; });
            attempt("touchpoint", function (): void { Multitouch.inputMode = "touchpoint"; });
            attempt("gesture", function (): void { Multitouch.inputMode = MultitouchInputMode.GESTURE; });
            attempt("touchPoint", function (): void { Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT; });
            attempt("none", function (): void { Multitouch.inputMode = MultitouchInputMode.NONE; });
            Multitouch.mapTouchToMouse = false;
            trace("mouse " + Multitouch.mapTouchToMouse);
            attempt("new Multitouch()", function (): void {
                var make: Class = Multitouch;
                new make();
            });
        }
    }
}
