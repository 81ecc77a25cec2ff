// The native editor over a field that has the soft keyboard follows the
// field when script moves it: from the next frame it stands over the
// field's new place (the shell's log of native views gives its rectangle,
// the frame shows the typed text there and nothing where the field was),
// and typed keys still reach the field. A field moved down under the
// keyboard pans the stage up, so that after the next key the field and its
// caret are still above the keyboard.
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.text.TextField;
    import vantel.text.TextFieldType;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var edited: TextField = new TextField();

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            edited.type = TextFieldType.INPUT;
            edited.x = 20;
            edited.y = 40;
            edited.width = 200;
            edited.height = 24;
            edited.border = true;
            edited.needsSoftKeyboard = true;
            addChild(edited);
            edited.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": change [" + edited.text + "], caret " + edited.caretIndex);
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            switch (frame) {
            case 1:
                stage.focus = edited;
                trace("requestSoftKeyboard " + edited.requestSoftKeyboard() + ", keyboard " +
                      stage.softKeyboardRect);
                break;
            case 3:
                edited.x = 60;
                edited.y = 160;
                trace("frame 3: moved to " + edited.x + "," + edited.y);
                break;
            case 6:
                edited.y = 400;
                trace("frame 6: moved to " + edited.x + "," + edited.y + ", keyboard " + stage.softKeyboardRect);
                break;
            case 9:
                trace("frame 9: [" + edited.text + "], focus " + (stage.focus == edited));
                break;
            }
        }
    }
}
