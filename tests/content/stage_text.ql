// A StageText of the headless player: the control keeps its properties and
// draws nothing. The view port is checked and kept as given while the
// control gets it truncated; enumerated properties take their names only;
// the colour is always opaque and reads back without its alpha; after
// dispose only multiline, viewPort and stage answer. The proxy holds the
// stage's focus after assignFocus, and Tab does not move it on.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.FocusEvent;
    import vantel.events.KeyboardEvent;
    import vantel.geom.Rectangle;
    import vantel.text.AutoCapitalize;
    import vantel.text.StageText;
    import vantel.text.StageTextInitOptions;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var field: StageText;
        private var other: Sprite;

        public function Main() {
            var single: StageText = new StageText();
            var multi: StageText = new StageText(new StageTextInitOptions(true));
            trace("default options: multiline " + single.multiline + ", given true: " + multi.multiline +
                  ", new options " + new StageTextInitOptions().multiline);
            trace("defaults: text [" + single.text + "] size " + single.fontSize + " locale " + single.locale +
                  " editable " + single.editable + " family " + single.fontFamily + " restrict " +
                  single.restrict + " align " + single.textAlign + " keys " + single.returnKeyLabel + "/" +
                  single.softKeyboardType + " capitalize " + single.autoCapitalize + " weight " +
                  single.fontWeight + " posture " + single.fontPosture + " stage " + single.stage);
            trace("viewPort before any: " + single.viewPort);

            var ports: Array = [[8000, 0, 191, 10], [8000, 0, 192, 10], [-8192, -8192, 0, 0], [10, 10, -1, 5],
                                [NaN, 0, 1, 1], [0, Infinity, 1, 1], [-8193, 0, 1, 1], [0, 8191, 0, 1],
                                [0.9, 0.9, 10.5, 10.5]];
            for each (var p: Array in ports) {
                var r: Rectangle = new Rectangle(p[0], p[1], p[2], p[3]);
                attempt("viewPort " + r, function (): void { single.viewPort = r; });
                trace("  reads " + single.viewPort);
            }
            attempt("viewPort null", function (): void { single.viewPort = null; });

            single.text = "hello";
            single.text = null;
            trace("text after null: [" + single.text + "]");
            single.color = 0x123456;
            trace("color 0x" + single.color.toString(16));
            single.color = 0xAA654321;
            trace("color given alpha 0x" + single.color.toString(16));
            single.fontWeight = "bold";
            single.fontPosture = "italic";
            trace("weight " + single.fontWeight + " posture " + single.fontPosture);
            attempt("fontWeight Bold", function (): void { single.fontWeight = "Bold"; });
            attempt("fontPosture null", function (): void { single.fontPosture = null; });
            attempt("textAlign middle", function (): void { single.textAlign = "middle"; });
            attempt("returnKeyLabel null", function (): void { single.returnKeyLabel = null; });
            attempt("softKeyboardType phone", function (): void { single.softKeyboardType = "phone"; });
            trace("after refusals: weight " + single.fontWeight + " align " + single.textAlign);
            single.autoCapitalize = AutoCapitalize.SENTENCE;
            single.textAlign = "justify";
            single.returnKeyLabel = "search";
            single.softKeyboardType = "email";
            trace("autoCapitalize " + single.autoCapitalize + " align " + single.textAlign + " keys " +
                  single.returnKeyLabel + "/" + single.softKeyboardType);
            single.fontFamily = "_sans";
            single.fontSize = 20;
            single.restrict = "a-z";
            single.maxChars = 5;
            trace("family " + single.fontFamily + " size " + single.fontSize + " restrict " + single.restrict +
                  " maxChars " + single.maxChars);
            single.restrict = null;
            single.fontFamily = null;
            trace("restrict null " + (single.restrict === null) + ", family null " + (single.fontFamily === null));
            single.selectRange(2, 5);
            trace("selection " + single.selectionAnchorIndex + ".." + single.selectionActiveIndex);

            single.viewPort = new Rectangle(0, 0, 100, 51);
            attempt("draw 100 x 50 into 100 x 51", function (): void {
                single.drawViewPortToBitmapData(new BitmapData(100, 50));
            });
            attempt("draw null", function (): void { single.drawViewPortToBitmapData(null); });
            var fits: BitmapData = new BitmapData(100, 51, false, 0x00FF00);
            attempt("draw 100 x 51", function (): void { single.drawViewPortToBitmapData(fits); });
            trace("  pixel unchanged 0x" + fits.getPixel(5, 5).toString(16));

            single.editable = false;
            single.stage = stage;
            single.assignFocus();
            trace("not editable: on the stage " + (single.stage == stage) + ", focus " + stage.focus);
            single.stage = null;
            trace("off the stage: stage " + single.stage + ", children " + stage.numChildren);

            single.stage = stage;
            trace("on the stage: children " + stage.numChildren);
            single.dispose();
            trace("disposed: children " + stage.numChildren + ", stage " + single.stage + ", multiline " +
                  single.multiline + ", viewPort " + single.viewPort);
            var members: Array = ["text", "editable", "fontFamily", "fontSize", "color", "fontWeight",
                                  "fontPosture", "displayAsPassword", "maxChars", "restrict", "returnKeyLabel",
                                  "textAlign", "softKeyboardType", "autoCapitalize", "autoCorrect", "locale",
                                  "visible", "selectionAnchorIndex", "selectionActiveIndex"];
            var raised: int = 0;
            for each (var name: String in members) {
                try {
                    single[name];
                    trace("read " + name + " after dispose: no error");
                } catch (e: Error) {
                    if (e.errorID == 3694) raised++;
                }
            }
            trace("reads raising 3694 after dispose: " + raised + " of " + members.length);
            attempt("set text", function (): void { single.text = "x"; });
            attempt("set stage", function (): void { single.stage = stage; });
            attempt("set viewPort", function (): void { single.viewPort = new Rectangle(0, 0, 1, 1); });
            attempt("assignFocus", function (): void { single.assignFocus(); });
            attempt("selectRange", function (): void { single.selectRange(0, 1); });
            attempt("draw", function (): void { single.drawViewPortToBitmapData(new BitmapData(100, 51)); });
            attempt("dispose again", function (): void { single.dispose(); });

            // Focus: a sprite Tab would reach, and the field on the stage.
            other = new Sprite();
            other.name = "other";
            other.buttonMode = true;
            other.graphics.beginFill(0xFF);
            other.graphics.drawRect(0, 0, 20, 20);
            addChild(other);
            field = new StageText();
            field.assignFocus();
            trace("off the stage assignFocus: focus " + stage.focus);
            field.stage = stage;
            field.viewPort = new Rectangle(10, 10, 100, 20);
            stage.focus = other;
            field.assignFocus();
            trace("assignFocus: the focus left other " + (stage.focus != other) + ", the hidden proxy shows as " +
                  stage.focus);
            stage.addEventListener(KeyboardEvent.KEY_DOWN, function (e: KeyboardEvent): void {
                trace("frame " + frame + ": keyDown " + e.keyCode + " heard on the stage");
            });
            stage.addEventListener(FocusEvent.KEY_FOCUS_CHANGE, function (e: FocusEvent): void {
                trace("frame " + frame + ": keyFocusChange from the proxy " +
                      (e.target == stage.getChildAt(stage.numChildren - 1)) + ", prevented " +
                      e.isDefaultPrevented());
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 4) trace("after Tab: focus on other " + (stage.focus == other) + ", field stage " +
                                  (field.stage == stage));
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
