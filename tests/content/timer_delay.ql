// A Timer's delay at 60 frames a second: delay 0 fires on every pass;
// changing the delay of a running timer restarts its wait; start on a
// running timer does not put the next tick off; a delay of -1, NaN or
// Infinity raises 2066 and leaves the delay as it was.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var zero: Timer = new Timer(0, 4);
        private var changed: Timer = new Timer(50);
        private var twice: Timer = new Timer(50);

        public function Main() {
            for each (var bad: Number in [-1, NaN, Infinity]) {
                try {
                    changed.delay = bad;
                    trace("delay " + bad + " taken");
                } catch (e: RangeError) {
                    trace("delay " + bad + ": " + e.errorID + ", delay still " + changed.delay);
                }
                try {
                    new Timer(bad);
                } catch (e: RangeError) {
                    trace("new Timer(" + bad + "): " + e.errorID);
                }
            }
            addEventListener(Event.ENTER_FRAME, onFrame);
            zero.addEventListener(TimerEvent.TIMER, function (e: TimerEvent): void {
                trace("frame " + frame + ": zero " + zero.currentCount);
            });
            changed.addEventListener(TimerEvent.TIMER, function (e: TimerEvent): void {
                trace("frame " + frame + ": changed " + changed.currentCount);
                changed.stop();
            });
            twice.addEventListener(TimerEvent.TIMER, function (e: TimerEvent): void {
                trace("frame " + frame + ": twice " + twice.currentCount);
                twice.stop();
            });
            zero.start();
            changed.start();
            twice.start();
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 2) {
                // 50 ms more from here, where the first wait would have ended
                // in frame 3.
                changed.delay = 50;
                twice.start();
                trace("frame " + frame + ": delay of changed set again, twice started again");
            }
        }
    }
}
