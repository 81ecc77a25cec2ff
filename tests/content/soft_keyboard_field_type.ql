// The native editor over a field that has the soft keyboard follows the
// field's type: made dynamic by script while it is edited, the field takes
// no more keys; made input again, it takes them again. A field that is
// dynamic when it gets the keyboard takes none.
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
        private var shown: TextField = new TextField();

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            place(edited, "edited", 40, TextFieldType.INPUT);
            place(shown, "shown", 100, TextFieldType.DYNAMIC);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function place(f: TextField, name: String, y: int, type: String): void {
            f.type = type;
            f.x = 20;
            f.y = y;
            f.width = 200;
            f.height = 24;
            f.border = true;
            f.needsSoftKeyboard = true;
            addChild(f);
            f.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": " + name + " change [" + f.text + "]");
            });
        }

        private function onFrame(e: Event): void {
            frame++;
            switch (frame) {
            case 1:
                stage.focus = edited;
                trace("requestSoftKeyboard " + edited.requestSoftKeyboard());
                break;
            case 2:
                edited.type = TextFieldType.DYNAMIC;
                trace("frame 2: " + edited.type + " [" + edited.text + "]");
                break;
            case 3:
                edited.type = TextFieldType.INPUT;
                trace("frame 3: " + edited.type + " [" + edited.text + "]");
                break;
            case 4:
                trace("frame 4: " + edited.type + " [" + edited.text + "]");
                break;
            case 5:
                stage.focus = shown;
                trace("shown: requestSoftKeyboard " + shown.requestSoftKeyboard());
                break;
            case 7:
                trace("frame 7: " + shown.type + " [" + shown.text + "]");
                break;
            }
        }
    }
}
