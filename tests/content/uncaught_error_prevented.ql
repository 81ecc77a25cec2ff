// With --fail-on-error, an uncaught error whose UncaughtErrorEvent is
// prevented is no error report: the run goes on past it and ends with
// status 1 only at the error nobody prevents.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.UncaughtErrorEvent;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, heard);
            addEventListener(Event.ENTER_FRAME, tick);
        }

        private function heard(e: UncaughtErrorEvent): void {
            trace("heard", frame, (e.error as Error).message);
            if (frame == 1) e.preventDefault();
        }

        private function tick(e: Event): void {
            frame++;
            trace("frame", frame);
            if (frame == 1) throw new Error("prevented");
            if (frame == 3) throw new Error("not prevented");
        }
    }
}
