// Content of version 14 (its compatibility level lacks the switch): a
// one-line field whose whole text is selected gets the soft keyboard with
// the caret at the end of its text, so a key adds to the text
// (soft_keyboard_field has the later content's, where it replaces it).
// The field lies low on the stage: the stage view moves up so that it
// shows above the keyboard (the shell's log of native views, NAME.err).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.text.TextField;
    import vantel.text.TextFieldType;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var one: TextField;

        public function Main() {
            one = new TextField();
            one.type = TextFieldType.INPUT;
            one.y = 400;
            one.width = 200;
            one.height = 24;
            one.needsSoftKeyboard = true;
            addChild(one);
            one.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": change [" + one.text + "]");
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                one.text = "hello";
                one.setSelection(0, 5);
                stage.focus = one;
                trace("frame 1: requestSoftKeyboard " + one.requestSoftKeyboard());
            } else if (frame == 3) {
                trace("after x: [" + one.text + "]");
                removeEventListener(Event.ENTER_FRAME, onFrame);
            }
        }
    }
}
