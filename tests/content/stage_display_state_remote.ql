// The stage's display state and full-screen size from application content:
// the view is the screen (its size in stage pixels), the states by name,
// null and unknown names refused; remote content is refused full screen
// (stage_display_state_remote).
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("full screen " + stage.fullScreenWidth + "x" + stage.fullScreenHeight + ", state " +
                  stage.displayState);
            for each (var state: * in [null, "fullscreen", "fullScreen", "fullScreenInteractive", "normal"]) {
                try {
                    stage.displayState = state;
                    trace(state + ": " + stage.displayState);
                } catch (e: Error) {
                    trace(state + ": " + e.name + " " + e.errorID + ", still " + stage.displayState);
                }
            }
        }
    }
}
