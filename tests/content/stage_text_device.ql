// StageText under the device shell: a text field and a text view over the
// stage, edited by key lines through the soft keyboard. Focus brings the
// keyboard up (activating, focusIn, activate with its area, 216 points of
// a 320 x 480 screen, in pixels); Enter gives keyDown, keyUp,
// then the keyboard goes "userTriggered". maxChars refuses growth past it
// and takes a replacement; a six-character text set by script refuses a
// one-for-one edit above level 4 (this content's version is level 5);
// an empty restrict refuses typing, null lets it through; tabs become
// spaces on one line only; selections follow the one-line and many-line
// rules; a prevented Enter keeps the keyboard; a turn of the device
// resizes the stage, which places the views again ("complete"), and takes
// the keyboard down and up again in the new orientation; the control's
// text drawn into a bitmap.
package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.events.FocusEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.SoftKeyboardEvent;
    import vantel.geom.Rectangle;
    import vantel.text.StageText;
    import vantel.text.StageTextInitOptions;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var one: StageText;
        private var many: StageText;
        private var two: StageText;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            stage.autoOrients = true;
            one = watched("one", new StageText());
            one.stage = stage;
            one.viewPort = new Rectangle(10, 20, 100, 30);
            one.maxChars = 5;
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function watched(name: String, text: StageText): StageText {
            for each (var type: String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING,
                                            SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE,
                                            SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
                text.addEventListener(type, function (e: SoftKeyboardEvent): void {
                    trace("frame " + frame + ": " + name + " " + e.type + " " + e.triggerType +
                          (e.cancelable ? " (cancelable)" : "") + ", keyboard " + stage.softKeyboardRect);
                });
            for each (var key: String in [KeyboardEvent.KEY_DOWN, KeyboardEvent.KEY_UP])
                text.addEventListener(key, function (e: KeyboardEvent): void {
                    trace("frame " + frame + ": " + name + " " + e.type + " " + e.keyCode +
                          (e.cancelable ? " (cancelable)" : ""));
                });
            text.addEventListener(FocusEvent.FOCUS_IN, function (e: FocusEvent): void {
                trace("frame " + frame + ": " + name + " focusIn");
            });
            // The view port placed again: set by script, or the display resized.
            text.addEventListener(Event.COMPLETE, function (e: Event): void {
                trace("frame " + frame + ": " + name + " complete");
            });
            text.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": " + name + " change [" + text.text + "]");
            });
            return text;
        }

        // The control's text drawn into a bitmap of its view port's size:
        // dark pixels at its left, where "Hi" stands, none at its right.
        private function drawn(): void {
            var shot: StageText = new StageText();
            shot.fontSize = 24;
            shot.text = "Hi";
            shot.stage = stage;
            shot.viewPort = new Rectangle(200, 200, 100, 40);
            var pixels: BitmapData = new BitmapData(100, 40, false, 0xFFFFFF);
            shot.drawViewPortToBitmapData(pixels);
            var left: int = 0, right: int = 0;
            for (var y: int = 0; y < 40; y++)
                for (var x: int = 0; x < 100; x++)
                    if ((pixels.getPixel(x, y) >> 16) < 0x80) {
                        if (x < 50) left++; else right++;
                    }
            trace("dark pixels: left half " + (left > 30) + ", right half " + right);
            var shown: Bitmap = new Bitmap(pixels);
            shown.y = 250;
            addChild(shown);
        }

        private function onFrame(e: Event): void {
            frame++;
            switch (frame) {
            case 1:
                one.assignFocus();
                break;
            case 3:
                trace("one after a to f with maxChars 5: [" + one.text + "]");
                one.text = "a\tb";
                trace("one with a tab: [" + one.text + "]");
                one.selectRange(2, 5);
                trace("one selectRange(2, 5): " + one.selectionAnchorIndex + " " + one.selectionActiveIndex);
                break;
            case 5:
                trace("after Enter: keyboard " + stage.softKeyboardRect);
                many = watched("many", new StageText(new StageTextInitOptions(true)));
                many.stage = stage;
                many.viewPort = new Rectangle(10, 60, 200, 80);
                many.text = "hello world";
                many.selectRange(2, 5);
                trace("many selectRange(2, 5) of 11: " + many.selectionAnchorIndex + " " +
                      many.selectionActiveIndex);
                many.text = "a\tb";
                trace("many keeps the tab: " + (many.text == "a\tb"));
                many.text = "abcde";
                many.selectRange(-1, 3);
                trace("many selectRange(-1, 3) of 5: " + many.selectionAnchorIndex + " " +
                      many.selectionActiveIndex);
                many.maxChars = 5;
                many.selectRange(5, 5);
                many.assignFocus();
                break;
            case 6:
                trace("many after a sixth character: [" + many.text + "]");
                many.selectRange(4, 5);
                break;
            case 7:
                trace("many after e replaced by x: [" + many.text + "]");
                many.text = "abcdef";
                many.selectRange(5, 6);
                break;
            case 8:
                trace("many six by script, f replaced by z: [" + many.text + "]");
                many.restrict = "";
                many.selectRange(0, 0);
                break;
            case 9:
                trace("many restrict empty, q typed: [" + many.text + "]");
                many.restrict = null;
                many.maxChars = 0;
                break;
            case 10:
                trace("many restrict null, q typed: [" + many.text + "]");
                two = watched("two", new StageText());
                two.stage = stage;
                two.viewPort = new Rectangle(10, 150, 100, 30);
                two.addEventListener(KeyboardEvent.KEY_DOWN, function (e: KeyboardEvent): void {
                    if (e.keyCode == 13) e.preventDefault();
                });
                two.assignFocus();
                break;
            case 11:
                trace("a prevented Enter: keyboard " + stage.softKeyboardRect);
                break;
            case 13:
                trace("after the turn: keyboard " + stage.softKeyboardRect + ", two " + two.text);
                drawn();
                break;
            }
        }
    }
}
