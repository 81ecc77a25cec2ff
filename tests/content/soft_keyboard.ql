// The soft keyboard of a virtual device, from the device's text controller
// (the events file's softkeyboard lines): the focus object that asked for
// it (needsSoftKeyboard) is remembered when it gets the focus; the
// keyboard's coming goes to the focus as "softKeyboardActivating", which a
// listener may cancel, then "softKeyboardActivate" with the area it covers
// as the stage's softKeyboardRect; its going goes to the object that asked
// for it as "softKeyboardDeactivate", and once hidden to the focus (to
// nobody without one). The virtual device also takes every multitouch
// input mode. The frames counted here are the "enterFrame" events, one
// behind the events file's frames.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SoftKeyboardEvent;
    import vantel.geom.Rectangle;
    import vantel.ui.Multitouch;
    import vantel.ui.MultitouchInputMode;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var cancels: int = 1;
        private var field: Sprite;
        private var other: Sprite;

        public function Main() {
            Multitouch.inputMode = MultitouchInputMode.GESTURE;
            trace("touch " + Multitouch.supportsTouchEvents + ", gestures " + Multitouch.supportsGestureEvents +
                  ", points " + Multitouch.maxTouchPoints + ", mode " + Multitouch.inputMode);
            Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
            field = box("field", 0, 0);
            field.needsSoftKeyboard = true;
            field.softKeyboardInputAreaOfInterest = new Rectangle(0, 0, 100, 20);
            other = box("other", 0, 100);
            stage.focus = field;
            trace("the focus is on " + stage.focus.name);
            var focused: Object = stage.focus;
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (stage.focus != focused) {
                    focused = stage.focus;
                    trace("frame " + frame + ": the focus is on " + (focused == null ? "nothing" : focused.name));
                }
            });
        }

        private function box(name: String, x: Number, y: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = name;
            s.graphics.beginFill(0x336699);
            s.graphics.drawRect(0, 0, 100, 40);
            s.x = x;
            s.y = y;
            addChild(s);
            for each (var type: String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING,
                                           SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE,
                                           SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
                s.addEventListener(type, heard);
            return s;
        }

        private function heard(e: SoftKeyboardEvent): void {
            var related: String = e.relatedObject == null ? "nothing" : e.relatedObject.name;
            var line: String = "frame " + frame + ": " + e.currentTarget.name + " " + e.type + " " +
                               e.triggerType + " related " + related + ", rect " + stage.softKeyboardRect;
            if (e.type == SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING && cancels-- > 0) {
                e.preventDefault();
                line += ", cancelled";
            }
            trace(line);
        }
    }
}
