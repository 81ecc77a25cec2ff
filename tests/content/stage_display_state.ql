// The stage's display state and full-screen size: "normal" at first; full
// screen is refused outside a user action (2152) and entered from a click
// handler, then read back, and left with "normal"; a name not in the table
// is 2008, null 2007. The full-screen size is the view's (--size) in stage
// pixels.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            trace("at first " + stage.displayState + ", full screen " + stage.fullScreenWidth + " x " +
                  stage.fullScreenHeight + ", allowed " + stage.allowsFullScreen);
            attempt("fullScreen");
            attempt("sideways");
            attempt(null);
            trace("still " + stage.displayState);
            stage.addEventListener(MouseEvent.CLICK, clicked);
        }

        private function attempt(state: String): void {
            try {
                stage.displayState = state;
                trace(state + ": now " + stage.displayState);
            } catch (e: Error) {
                trace(state + ": " + Object(e).constructor + " " + e.errorID);
            }
        }

        private function clicked(e: MouseEvent): void {
            attempt("fullScreen");
            attempt("normal");
            attempt("fullScreenInteractive");
        }
    }
}
