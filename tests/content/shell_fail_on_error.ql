// Under the shell, trace lines go to standard output and an uncaught error
// to standard error; the content goes on, and with --fail-on-error the run
// ends at the end of the frame of the first error with status 1.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            trace("started");
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                trace("frame " + frame);
                if (frame == 2) throw new Error("the second frame fails");
            });
        }
    }
}
