// A bundle whose descriptor says "none" for the soft keyboard: the field
// low on the stage gets the keyboard, and the stage view stays where it is
// (the shell's log of native views, NAME.err; soft_keyboard_whole_text
// has the same field under the default, where the stage moves up).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SoftKeyboardEvent;
    import vantel.text.TextField;
    import vantel.text.TextFieldType;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var low: TextField;

        public function Main() {
            low = new TextField();
            low.type = TextFieldType.INPUT;
            low.y = 400;
            low.width = 200;
            low.height = 24;
            low.needsSoftKeyboard = true;
            addChild(low);
            low.addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, function (e: SoftKeyboardEvent): void {
                trace("frame " + frame + ": softKeyboardActivate, keyboard " + stage.softKeyboardRect);
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (++frame == 1) {
                stage.focus = low;
                trace("frame 1: requestSoftKeyboard " + low.requestSoftKeyboard());
                removeEventListener(Event.ENTER_FRAME, onFrame);
            }
        }
    }
}
