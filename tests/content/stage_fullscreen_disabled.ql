// The administrator's settings forbid full screen to this (remote)
// content: allowsFullScreen is false and even a click's request is
// refused (2152), the interactive state included; the render mode is not
// the GPU's.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            trace("allowsFullScreen " + stage.allowsFullScreen + ", wmodeGPU " + stage.wmodeGPU);
            stage.addEventListener(MouseEvent.CLICK, clicked);
        }

        private function clicked(e: MouseEvent): void {
            for each (var state: String in ["fullScreen", "fullScreenInteractive", "normal"]) {
                try {
                    stage.displayState = state;
                    trace(state + ": now " + stage.displayState);
                } catch (e: Error) {
                    trace(state + ": " + Object(e).constructor + " " + e.errorID);
                }
            }
        }
    }
}
