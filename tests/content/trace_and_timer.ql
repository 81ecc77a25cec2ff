// trace with no arguments prints an empty line, with several their texts
// joined by blanks; getTimer counts the player's clock from the creation of
// the content's toplevel, so at 50 frames a second it grows by 20 from one
// frame to the next.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getTimer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var last: int;

        public function Main() {
            trace();
            trace("a", 1, null);
            trace("a", undefined, [1, 2], {}, 0.5);
            last = getTimer();
            trace("at construction " + last);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            var now: int = getTimer();
            trace("frame " + frame + ": getTimer " + now + ", grew by " + (now - last));
            last = now;
        }
    }
}
