// Gestures under the device shell, in its starting gesture mode: the touch
// lines take the stage view's touch path, whose recogniser turns two
// fingers into "gestureZoom", "gestureRotate" and "gesturePan" (begin,
// updates with their deltas, end), a quick two-finger touch into
// "gestureTwoFingerTap" and a quick stroke into "gestureSwipe". No
// TouchEvent reaches script in this mode; the first finger is the mouse.
// The frames counted here are the "enterFrame" events, one behind the
// events file's frames.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.GestureEvent;
    import vantel.events.MouseEvent;
    import vantel.events.TouchEvent;
    import vantel.events.TransformGestureEvent;
    import vantel.ui.Multitouch;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            trace("mode " + Multitouch.inputMode);
            graphics.beginFill(0x336699);
            graphics.drawRect(0, 0, 400, 300);
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                for each (var type: String in [TransformGestureEvent.GESTURE_ZOOM,
                                               TransformGestureEvent.GESTURE_ROTATE,
                                               TransformGestureEvent.GESTURE_PAN,
                                               TransformGestureEvent.GESTURE_SWIPE])
                    stage.addEventListener(type, transform);
                stage.addEventListener(GestureEvent.GESTURE_TWO_FINGER_TAP, tap);
                for each (var touch: String in [TouchEvent.TOUCH_BEGIN, TouchEvent.TOUCH_END])
                    stage.addEventListener(touch, function (t: TouchEvent): void {
                        trace("frame " + frame + ": " + t.type);
                    });
                for each (var mouse: String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP])
                    stage.addEventListener(mouse, function (m: MouseEvent): void {
                        trace("frame " + frame + ": " + m.type + " at " + m.stageX + "," + m.stageY);
                    });
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }

        private function round(n: Number): Number {
            return Math.round(n * 100) / 100;
        }

        private function transform(e: TransformGestureEvent): void {
            trace("frame " + frame + ": " + e.type + " " + e.phase + " scale " + round(e.scaleX) + "," +
                  round(e.scaleY) + " rotation " + round(e.rotation) + " offset " + round(e.offsetX) + "," +
                  round(e.offsetY));
        }

        private function tap(e: GestureEvent): void {
            trace("frame " + frame + ": " + e.type + " " + e.phase + " at " + e.stageX + "," + e.stageY);
        }
    }
}
