// Full screen under the device shell is the status bar hidden by the
// standalone view controller: a click's request enters it and the stage
// hears "fullScreen" with both flags set; leaving it (no user action
// needed) gives "fullScreen" with both cleared.
package {
    import vantel.display.Sprite;
    import vantel.display.StageDisplayState;
    import vantel.events.Event;
    import vantel.events.FullScreenEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x336699);
            graphics.drawRect(0, 0, 100, 100);
            graphics.endFill();
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                trace("displayState " + stage.displayState);
                stage.addEventListener(FullScreenEvent.FULL_SCREEN, function (f: FullScreenEvent): void {
                    trace(f.type + " fullScreen " + f.fullScreen + " interactive " + f.interactive +
                          ", displayState " + stage.displayState);
                });
                stage.addEventListener(MouseEvent.MOUSE_DOWN, function (m: MouseEvent): void {
                    stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
                });
                stage.addEventListener(KeyboardEvent.KEY_DOWN, function (k: KeyboardEvent): void {
                    stage.displayState = StageDisplayState.NORMAL;
                });
            });
        }
    }
}
