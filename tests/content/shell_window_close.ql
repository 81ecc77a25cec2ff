// The application's one window closed by script under the shell: "closing"
// and "close" on the window on a later pass, then, as it was the last
// window and auto-exit is on, "exiting" on the application and the run's
// end with status 0, frames before the ten asked for. A listener that
// prevents "exiting" keeps the application running (shell_window_kept).
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.NativeWindow;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            NativeApplication.nativeApplication.addEventListener(Event.EXITING, function (e: Event): void {
                trace("exiting, cancelable " + e.cancelable);
                // Nothing prevents it.
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                var window: NativeWindow = stage.nativeWindow;
                if (frame == 2) {
                    trace("frame 2: a window " + (window != null) + ", closed " + window.closed);
                    window.addEventListener(Event.CLOSING, function (e: Event): void { trace("closing"); });
                    window.addEventListener(Event.CLOSE, function (e: Event): void { trace("close"); });
                    window.close();
                    window.close();
                    trace("asked twice, closed " + window.closed);
                } else if (frame > 2 && frame < 5) {
                    trace("frame " + frame + ", closed " + window.closed);
                }
            });
        }
    }
}
