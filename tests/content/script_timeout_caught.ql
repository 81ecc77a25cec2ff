// A loop that catches the time-out and goes on is ended one limit later by
// the uncatchable 1503: no catch sees it, the listener ends there, nothing
// is reported, and the frames go on (with --fail-on-error, a report would
// end the run).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.errors.ScriptTimeoutError;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
        }

        private function spin():void {
            while (true) {
                try {
                    while (true) {}
                } catch (e:ScriptTimeoutError) {
                    trace("caught " + e.errorID);
                }
            }
        }

        private function onEnterFrame(e:Event):void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) {
                spin();
                trace("not reached");
            }
        }
    }
}
