// A StageText under the device shell in full screen over a source
// rectangle: the source (the stage's top-left 160 x 240) fills the 320 x
// 480 screen, so the view port (10, 40, 100, 30) set in full screen is
// shown twice as large at (20, 80); the frames show the control's text
// there (see the .pixels file). Out of full screen, a view port is shown
// as the stage places it.
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageDisplayState;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.events.FullScreenEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;
    import vantel.geom.Rectangle;
    import vantel.text.StageText;

    public class Main extends Sprite {
        private var text: StageText;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            text = new StageText();
            text.fontSize = 24;
            text.text = "Hi";
            text.stage = stage;
            text.viewPort = new Rectangle(10, 20, 100, 30);
            text.addEventListener(Event.COMPLETE, function (e: Event): void {
                trace("complete, " + stage.displayState);
            });
            stage.fullScreenSourceRect = new Rectangle(0, 0, 160, 240);
            trace("source " + stage.fullScreenSourceRect);
            stage.addEventListener(FullScreenEvent.FULL_SCREEN, function (f: FullScreenEvent): void {
                trace("fullScreen " + f.fullScreen);
                text.viewPort = f.fullScreen ? new Rectangle(10, 40, 100, 30) : new Rectangle(10, 20, 100, 30);
            });
            stage.addEventListener(MouseEvent.MOUSE_DOWN, function (m: MouseEvent): void {
                stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
            });
            stage.addEventListener(KeyboardEvent.KEY_DOWN, function (k: KeyboardEvent): void {
                stage.displayState = StageDisplayState.NORMAL;
            });
        }
    }
}
