// At compatibility level 4 (content version 13) a text six characters
// long, set by script past maxChars 5, still takes a one-for-one edit
// (above level 4 it is refused), while growth stays refused.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.text.StageText;
    import vantel.text.StageTextInitOptions;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var many: StageText = new StageText(new StageTextInitOptions(true));

        public function Main() {
            many.stage = stage;
            many.viewPort = new Rectangle(0, 0, 200, 80);
            many.maxChars = 5;
            many.text = "abcdef";
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (frame == 1) {
                    many.assignFocus();
                    many.selectRange(5, 6);
                } else if (frame == 3) {
                    trace("f replaced by z: [" + many.text + "]");
                    many.selectRange(6, 6);
                } else if (frame == 5) {
                    trace("y added: [" + many.text + "]");
                }
            });
        }
    }
}
