// The touches of touch_points, played through the device shell: the touch
// lines are the application's touches and take the stage view's touch path
// (tracking, the records) into the player's input entry, which makes the
// first finger the mouse as for the events file. The shell starts in
// gesture mode; the content asks for touch points. The events are those of
// touch_points but for the ids: the shell numbers touches from 0 for the
// process.
// Touches from the events file: the sprite under a finger is the target of
// "touchBegin", "touchMove", "touchEnd" and "touchTap" (the stage over
// nothing); the end on the sprite the touch began on gives the tap, an end
// elsewhere none. The first finger down also moves and presses the mouse,
// a second finger does not. The box is placed at (100, 50) and scaled by
// 2, so its local points are half the distance from its corner. The frames counted here are the "enterFrame"
// events, one behind the events file's frames.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.events.TouchEvent;
    import vantel.ui.Multitouch;
    import vantel.ui.MultitouchInputMode;

    public class Main extends Sprite {
        private var box: Sprite;
        private var frame: int = 0;

        public function Main() {
            trace("mode " + Multitouch.inputMode + ", gestures " + Multitouch.supportsGestureEvents);
            Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
            trace("mode " + Multitouch.inputMode);
            box = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0xFF0000);
            box.graphics.drawRect(0, 0, 20, 15);
            box.x = 100;
            box.y = 50;
            box.scaleX = box.scaleY = 2;
            addChild(box);
            for each (var type: String in ["touchBegin", "touchMove", "touchEnd", "touchTap", "touchOver",
                                           "touchOut", "touchRollOver", "touchRollOut"]) {
                box.addEventListener(type, report);
                stage.addEventListener(type, report);
            }
            for each (var mouse: String in ["mouseDown", "mouseUp", "click"]) {
                box.addEventListener(mouse, reportMouse);
                stage.addEventListener(mouse, reportMouse);
            }
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
        }

        private function nameOf(o: Object): String {
            return o == null ? "null" : o == stage ? "the stage" : o.name;
        }

        private function report(e: TouchEvent): void {
            if (e.currentTarget != e.target) return;
            trace("frame " + frame + ": " + e.type + " #" + e.touchPointID + " primary " + e.isPrimaryTouchPoint +
                  " on " + nameOf(e.target) + " stage " + e.stageX + "," + e.stageY + " local " + e.localX +
                  "," + e.localY + " related " + nameOf(e.relatedObject) + " bubbles " + e.bubbles);
        }

        private function reportMouse(e: MouseEvent): void {
            if (e.currentTarget != e.target) return;
            trace("frame " + frame + ": " + e.type + " on " + nameOf(e.target) + " stage " + e.stageX + "," +
                  e.stageY);
        }
    }
}
