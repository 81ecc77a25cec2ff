// The clear button of a one-line StageText under the device shell: while
// the field edits and holds text, a tap on the button at its right end
// empties it and the field reports the change; a tap beside the button
// or on a field that does not edit leaves the text.
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.text.StageText;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var field: StageText;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            field = new StageText();
            field.stage = stage;
            field.viewPort = new Rectangle(10, 20, 200, 30);
            field.text = "hello";
            field.addEventListener(Event.CHANGE, function (e: Event): void {
                trace("frame " + frame + ": change, text \"" + field.text + "\"");
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 4) {
                trace("frame 4: text \"" + field.text + "\"");
                field.assignFocus();
            } else if (frame == 8) {
                trace("frame 8: text \"" + field.text + "\"");
                field.text = "again";
            } else if (frame == 12) {
                trace("frame 12: text \"" + field.text + "\"");
            }
        }
    }
}
