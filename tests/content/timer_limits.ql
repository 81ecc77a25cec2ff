// Changes to a Timer's limit at 60 frames a second: a negative repeatCount
// completes at the first tick; a repeatCount lowered below the count
// already reached stops the timer without "timerComplete", unless it is
// lowered in a "timer" listener, since the tick tests the limit after its
// dispatch; reset in the last tick keeps the completion from coming, stop
// there does not.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var lowered: Timer = new Timer(10);

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onFrame);
            watch("negative", new Timer(10, -1), null);
            watch("lowered", lowered, null);
            watch("lowered in tick", new Timer(10), function (t: Timer): void {
                if (t.currentCount == 3) {
                    t.repeatCount = 2;
                    trace("frame " + frame + ": lowered in tick: repeatCount 2 at count 3, running " + t.running);
                }
            });
            watch("reset", new Timer(10, 2), function (t: Timer): void {
                if (t.currentCount == 2) t.reset();
            });
            watch("stopped", new Timer(10, 2), function (t: Timer): void {
                if (t.currentCount == 2) t.stop();
            });
        }

        private function onFrame(e: Event): void {
            frame++;
            if (lowered.running && lowered.currentCount == 5) {
                lowered.repeatCount = 2;
                trace("frame " + frame + ": lowered: repeatCount 2 at count 5, running " + lowered.running);
            }
        }

        private function watch(name: String, t: Timer, inTick: Function): void {
            t.addEventListener(TimerEvent.TIMER, function (e: TimerEvent): void {
                trace("frame " + frame + ": " + name + ": timer " + t.currentCount);
                if (inTick != null) inTick(t);
            });
            t.addEventListener(TimerEvent.TIMER_COMPLETE, function (e: TimerEvent): void {
                trace("frame " + frame + ": " + name + ": timerComplete " + t.currentCount + " running " + t.running);
            });
            t.start();
        }
    }
}
