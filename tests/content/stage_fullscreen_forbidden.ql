// The platform forbids full screen (qlplay --no-full-screen): even a
// click's request is refused with 2152, and so is "normal"; a name that is
// no display state is still 2008; the state stays normal.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            stage.addEventListener(MouseEvent.CLICK, clicked);
        }

        private function clicked(e: MouseEvent): void {
            for each (var state: String in ["fullScreen", "normal", "fullScreenInteractive", "tiny"]) {
                try {
                    stage.displayState = state;
                    trace(state + ": now " + stage.displayState);
                } catch (e: Error) {
                    trace(state + ": " + Object(e).constructor + " " + e.errorID);
                }
            }
            trace("displayState " + stage.displayState);
        }
    }
}
