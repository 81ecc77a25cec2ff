// The mouse and game input classes from script on a device without a
// cursor choice or game controllers: the cursor reads null, a custom
// cursor's frame rate is never negative and its hot spot a new point on
// every read, no game device is found, and the mouse, device and control
// classes cannot be instantiated.
package {
    import vantel.display.Sprite;
    import vantel.geom.Point;
    import vantel.ui.GameInput;
    import vantel.ui.GameInputControl;
    import vantel.ui.GameInputDevice;
    import vantel.ui.Mouse;
    import vantel.ui.MouseCursor;
    import vantel.ui.MouseCursorData;

    public class Main extends Sprite {
        private function attempt(what: String, f: Function): void {
            try {
                trace(what + ": " + f());
            } catch (e: Error) {
                trace(what + ": " + Object(e).constructor + " " + e.errorID);
            }
        }

        public function Main() {
            trace("cursor " + Mouse.cursor + ", supports " + Mouse.supportsCursor + ", native " +
                  Mouse.supportsNativeCursor);
            Mouse.cursor = MouseCursor.HAND;
            Mouse.hide();
            Mouse.show();
            trace("cursor after a set " + Mouse.cursor);
            var c: MouseCursorData = new MouseCursorData();
            trace("defaults " + c.data + " " + c.frameRate + " " + c.hotSpot);
            c.frameRate = -5;
            trace("frameRate -5 reads " + c.frameRate);
            c.frameRate = NaN;
            trace("frameRate NaN reads " + c.frameRate);
            c.hotSpot = new Point(3, 4);
            var a: Point = c.hotSpot, b: Point = c.hotSpot;
            trace("hotSpot " + a + " " + b + " same object " + (a === b) + " equal " + a.equals(b));
            attempt("hotSpot = null", function (): * { c.hotSpot = null; return c.hotSpot; });
            trace("GameInput " + GameInput.isSupported + " " + GameInput.numDevices + " " + GameInput.getDeviceAt(0) +
                  " " + GameInputDevice.MAX_BUFFER_SIZE);
            var mouse: Class = Mouse, device: Class = GameInputDevice, control: Class = GameInputControl;
            attempt("new Mouse()", function (): * { return new mouse(); });
            attempt("new GameInputDevice()", function (): * { return new device(); });
            attempt("new GameInputControl()", function (): * { return new control(); });
            attempt("new MouseCursor()", function (): * { return new MouseCursor(); });
            attempt("new GameInput()", function (): * { return new GameInput(); });
        }
    }
}
