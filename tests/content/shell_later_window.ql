// A window made after the first under the shell gets a display list and a
// stage of its own and a platform window over them: open once initialised,
// closed by script on a later pass ("closing", then "close"; its display
// list goes with it), while the application's first window, which shows the
// content's stage, stays open. Null options are refused (2007).
package {
    import vantel.display.NativeWindow;
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            var options: NativeWindowInitOptions = new NativeWindowInitOptions();
            var later: NativeWindow = new NativeWindow(options);
            later._init(options, false);
            trace("initialised, closed " + later.closed);
            try {
                new NativeWindow(options)._init(null, false);
            } catch (e: Error) {
                trace("null options: " + e.name + " " + e.errorID);
            }
            later.addEventListener(Event.CLOSING, function (e: Event): void { trace("closing"); });
            later.addEventListener(Event.CLOSE, function (e: Event): void { trace("close"); });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (frame == 2) {
                    later.close();
                    trace("asked, closed " + later.closed);
                    // Initialised once: a second _init makes nothing more.
                    later._init(options, false);
                } else if (frame == 4) {
                    trace("later window closed " + later.closed + ", first window closed " +
                          stage.nativeWindow.closed + ", the stage's window the first " +
                          (stage.nativeWindow != later));
                }
            });
        }
    }
}
