// Under the shell, changes of the device's network reach the application
// through the shell player's network detector: a burst of changes gives one
// "networkChange", two seconds after the last of them, and a later change
// another. The shell plays a frame's lines at that frame's time (the
// headless player at the time of the frame before), hence one frame later
// than content.network_change.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getTimer;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            NativeApplication.nativeApplication.addEventListener(Event.NETWORK_CHANGE, changed);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }

        private function changed(e: Event): void {
            trace("networkChange in frame " + frame + " at " + getTimer() + " ms, bubbles " + e.bubbles +
                  ", target " + (e.target === NativeApplication.nativeApplication));
        }
    }
}
