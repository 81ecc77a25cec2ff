// allowsFullScreenInteractive under the device shell: true while the player allows full screen
// with the keyboard; leaving it from script keeps it so, the user leaving
// it with the exit key makes it false from then on.
package {
    import vantel.display.Sprite;
    import vantel.display.StageDisplayState;
    import vantel.events.Event;
    import vantel.events.FullScreenEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                trace("at first " + stage.allowsFullScreenInteractive);
                stage.addEventListener(FullScreenEvent.FULL_SCREEN, function (f: FullScreenEvent): void {
                    trace(f.type + " " + f.fullScreen + " " + f.interactive + ": allowsFullScreenInteractive " +
                          stage.allowsFullScreenInteractive);
                });
                stage.addEventListener(MouseEvent.MOUSE_DOWN, function (m: MouseEvent): void {
                    stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
                });
                stage.addEventListener(KeyboardEvent.KEY_DOWN, function (k: KeyboardEvent): void {
                    if (k.keyCode == 65) stage.displayState = StageDisplayState.NORMAL;
                });
            });
        }
    }
}
