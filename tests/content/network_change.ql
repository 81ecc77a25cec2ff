// Changes of the device's network reach the application through the
// player's network detector: a burst of changes gives one "networkChange",
// two seconds after the last of them, and a later change another.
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
