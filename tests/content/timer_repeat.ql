// A Timer on the player's clock at 60 frames a second, the frame beside
// each line: three "timer" events counting 1, 2, 3, then one
// "timerComplete" at 3 with the timer stopped; restarted once complete it
// counts 4 and completes again at once. The event is the one the native
// half dispatches, at its target.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var timer: Timer = new Timer(40, 3);
        private var completions: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onFrame);
            timer.addEventListener(TimerEvent.TIMER, onTimer);
            timer.addEventListener(TimerEvent.TIMER_COMPLETE, onComplete);
            timer.start();
            trace("frame 0: started, delay " + timer.delay + ", running " + timer.running);
        }

        private function onFrame(e: Event): void {
            frame++;
        }

        private function onTimer(e: TimerEvent): void {
            trace("frame " + frame + ": " + e.type + " currentCount " + timer.currentCount + " running " +
                  timer.running + (timer.currentCount == 1 ? " " + e + " target " + (e.target == timer) : ""));
        }

        private function onComplete(e: TimerEvent): void {
            completions++;
            trace("frame " + frame + ": " + e.type + " currentCount " + timer.currentCount + " running " +
                  timer.running + " " + e);
            if (completions == 1) {
                timer.start();
                trace("frame " + frame + ": restarted, running " + timer.running);
            }
        }
    }
}
