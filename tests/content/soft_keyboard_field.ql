// Input text fields edited through the native editor under the device
// shell. Asking for the keyboard gives "softKeyboardActivating", then
// "softKeyboardActivate" with the keyboard's area (216 points of a 320 x
// 480 screen); typed keys reach the field as typed input, one "change"
// each; a character typed over itself changes nothing; maxChars counts the
// native text; the bold and italic runs of an HTML field stay through a
// keystroke; a line feed passes a restriction without it; the field's
// selection reaches the text view and the text view's caret the field;
// Return in a one-line field gives Enter down and up, takes the focus away
// and the keyboard goes "userTriggered";
// a prevented "softKeyboardActivating" keeps the keyboard down, and a
// second request for the same field does nothing more; a one-line field
// whose whole text is selected gets the keyboard with it all selected (a
// key replaces it; content from version 15, soft_keyboard_whole_text has
// the older content's).
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.events.KeyboardEvent;
    import vantel.events.SoftKeyboardEvent;
    import vantel.text.TextField;
    import vantel.text.TextFieldType;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var one: TextField;
        private var many: TextField;
        private var refused: TextField;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            one = field("one", 20, 40, false);
            many = field("many", 20, 100, true);
            refused = field("refused", 20, 180, false);
            refused.addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, function (e: Event): void {
                e.preventDefault();
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function field(name: String, x: int, y: int, multiline: Boolean): TextField {
            var f: TextField = new TextField();
            f.type = TextFieldType.INPUT;
            f.x = x;
            f.y = y;
            f.width = 200;
            f.height = multiline ? 60 : 24;
            f.multiline = multiline;
            f.border = true;
            f.needsSoftKeyboard = true;
            addChild(f);
            for each (var type: String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING,
                                            SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE,
                                            SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
                f.addEventListener(type, function (e: SoftKeyboardEvent): void {
                    trace("frame " + frame + ": " + name + " " + e.type + " " + e.triggerType + ", keyboard " +
                          stage.softKeyboardRect);
                });
            for each (var key: String in [KeyboardEvent.KEY_DOWN, KeyboardEvent.KEY_UP])
                f.addEventListener(key, function (e: KeyboardEvent): void {
                    trace("frame " + frame + ": " + name + " " + e.type + " " + e.keyCode);
                });
            f.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": " + name + " change [" + f.text.split("\r").join("|") + "]");
            });
            return f;
        }

        private function focus(f: TextField): void {
            stage.focus = f;
            trace("frame " + frame + ": requestSoftKeyboard " + f.requestSoftKeyboard());
        }

        private function onFrame(e: Event): void {
            frame++;
            switch (frame) {
            case 1:
                focus(one);
                focus(one);
                break;
            case 3:
                trace("one: [" + one.text + "]");
                break;
            case 5:
                trace("after Return: focus " + stage.focus + ", keyboard " + stage.softKeyboardRect);
                many.htmlText = "<b>a</b><i>b</i>";
                many.maxChars = 5;
                many.restrict = "a-z";
                focus(many);
                many.setSelection(1, 2);
                break;
            case 6:
                trace("many, b over b: [" + many.text + "] bold " + (many.htmlText.indexOf("<B>") >= 0) +
                      " italic " + (many.htmlText.indexOf("<I>") >= 0) + ", the caret back in the field " +
                      many.selectionBeginIndex + " " + many.selectionEndIndex);
                many.setSelection(2, 2);
                break;
            case 7:
                trace("many after c and Enter: [" + many.text.split("\r").join("|") + "] bold " +
                      (many.htmlText.indexOf("<B>") >= 0) + " italic " + (many.htmlText.indexOf("<I>") >= 0));
                break;
            case 8:
                trace("many with maxChars 5 after d, e, f: [" + many.text.split("\r").join("|") + "]");
                many.setSelection(3, 5);
                break;
            case 9:
                trace("many, x over two: [" + many.text.split("\r").join("|") + "]");
                focus(refused);
                break;
            case 10:
                trace("refused: keyboard " + stage.softKeyboardRect + ", text [" + refused.text + "]");
                one.text = "hello";
                one.setSelection(0, 5);
                focus(one);
                break;
            case 12:
                trace("one after x over the whole text: [" + one.text + "]");
                break;
            }
        }
    }
}
