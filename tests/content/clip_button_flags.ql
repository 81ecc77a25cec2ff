// Two clips used as buttons (frames _up, _over and _down; clip_button_flags.json),
// "a" at 0..100 and "b" at 200..300. Enabled, a goes to _over under the
// pointer and back to _up; disabled, neither a roll-over nor a press moves
// it. A press on a dragged onto b: with both tracked as menus, a lets the
// press go and b takes it (_down); with neither, a keeps the press (_over,
// the press outside) and b stays _up.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        public var a: Tab;
        public var b: Tab;
        private var frame: int = 0;
        private var shown: String = "";

        public function Main() {
            stop();
            trace("defaults: enabled " + a.enabled + ", trackAsMenu " + a.trackAsMenu);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                const now: String = "a " + a.currentFrame + " " + a.currentLabel + ", b " + b.currentFrame + " " + b.currentLabel;
                if (now != shown) trace("frame " + frame + ": " + now);
                shown = now;
                if (frame == 4) {
                    a.enabled = false;
                    trace("a disabled: " + a.enabled);
                } else if (frame == 8) {
                    a.enabled = true;
                    a.trackAsMenu = b.trackAsMenu = true;
                    trace("a enabled, both trackAsMenu " + b.trackAsMenu);
                } else if (frame == 12) {
                    a.trackAsMenu = b.trackAsMenu = false;
                    trace("neither trackAsMenu " + a.trackAsMenu);
                }
            });
        }
    }

    public class Tab extends MovieClip {
        public function Tab() {
            stop();
            buttonMode = true;
        }
    }
}
