// setInterval and setTimeout at 60 frames a second, the frame beside each
// line: ids count up from 1 and are never reused; a timeout of delay 0 calls
// its function once, at the next pass, with exactly the arguments given; an
// interval cleared from its own function stops after that call; a timeout
// cleared before it fires never calls; clearInterval(0) does nothing, and
// a negative delay raises 2066 without using an id; a timeout whose
// function throws is reported as uncaught and the content goes on.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.clearInterval;
    import vantel.utils.clearTimeout;
    import vantel.utils.setInterval;
    import vantel.utils.setTimeout;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var calls: int = 0;
        private var interval: uint;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onFrame);
            var first: uint = setTimeout(never, 1000);
            var second: uint = setTimeout(never, 1000);
            clearTimeout(second);
            var third: uint = setTimeout(function (...args): void {
                trace("frame " + frame + ": timeout called with " + args.length + " arguments: " + args.join(" "));
            }, 0, "a", 7);
            trace("ids " + first + " " + second + " " + third);
            clearTimeout(first);
            clearInterval(0);
            try {
                setInterval(never, -5);
                trace("negative delay taken");
            } catch (e: RangeError) {
                trace("setInterval(f, -5): " + e.errorID);
            }
            interval = setInterval(function (label: String): void {
                calls++;
                trace("frame " + frame + ": " + label + " call " + calls);
                if (calls == 3) clearInterval(interval);
            }, 20, "interval");
            trace("interval id " + interval);
            setTimeout(function (): void {
                throw new Error("thrown by a timeout");
            }, 30);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 8) trace("frame 8: next id " + setTimeout(never, 1000));
        }

        private function never(): void {
            trace("frame " + frame + ": a cleared timer called");
        }
    }
}
