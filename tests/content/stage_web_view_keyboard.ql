// The soft keyboard over a StageWebView in the lower half of the stage: it
// comes (for a stage text the script focuses) after a touch inside the web
// view that the keyboard would cover, so the stage view moves up to show
// the view above it, and back down when the keyboard goes (Enter in the
// stage text); after a touch outside the view the keyboard moves nothing
// of the web view's. The shell's log of native views (NAME.err) says
// where the stage view stands after each frame that moved it, and how
// often the web view was placed.
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.events.FocusEvent;
    import vantel.events.SoftKeyboardEvent;
    import vantel.geom.Rectangle;
    import vantel.media.StageWebView;
    import vantel.text.StageText;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var web: StageWebView;
        private var field: StageText;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            web = new StageWebView();
            web.stage = stage;
            web.viewPort = new Rectangle(0, 240, 320, 240);
            web.loadString("<title>Lower half</title>text");
            for each (var type: String in [FocusEvent.FOCUS_IN, FocusEvent.FOCUS_OUT])
                web.addEventListener(type, function (e: FocusEvent): void { trace("frame " + frame + ": web view " + e.type); });
            field = new StageText();
            field.stage = stage;
            field.viewPort = new Rectangle(10, 10, 200, 30);
            for each (var kind: String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
                field.addEventListener(kind, function (e: SoftKeyboardEvent): void {
                    trace("frame " + frame + ": " + e.type);
                });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 4 || frame == 12) {
                trace("frame " + frame + ": the field takes the focus");
                field.assignFocus();
            } else if (frame == 18) {
                // One more placement: the count shows the keyboard after the
                // touch outside placed nothing (the way back places the view).
                web.viewPort = new Rectangle(0, 200, 320, 240);
            } else if (frame == 20) {
                removeEventListener(Event.ENTER_FRAME, onFrame);
            }
        }
    }
}
