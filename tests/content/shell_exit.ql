// The application's exit under the shell ends the run with its code.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                trace("frame " + (++frame));
                if (frame == 2) NativeApplication.nativeApplication.exit(3);
            });
        }
    }
}
