// The content file's script-limits tag (script_limits.json: recursion 10,
// timeout 1 s) holds: an event dispatched again from its own listener
// fails with Error 2094 once ten dispatches are open (the listener that
// dispatched it reports it as uncaught), and an endless loop
// is stopped by ScriptTimeoutError 1502 after one second, reported as
// uncaught; the next frames run.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var depth: int = 0;

        public function Main() {
            addEventListener("again", again);
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
        }

        private function again(e: Event): void {
            depth++;
            if (depth < 50) dispatchEvent(new Event("again"));
        }

        private function onEnterFrame(e: Event): void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) {
                dispatchEvent(new Event("again"));
                trace("nested dispatches reached depth " + depth);
                while (true) {}
            }
        }
    }
}
