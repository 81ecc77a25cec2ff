// With --fail-on-error the run ends with status 1 at the first uncaught
// error, at the end of the frame that raised it.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
            addEventListener(Event.EXIT_FRAME, onExitFrame);
        }

        private function onEnterFrame(e:Event):void {
            frame++;
            trace("enterFrame " + frame);
            throw new Error("frame " + frame + " failed");
        }

        private function onExitFrame(e:Event):void {
            trace("exitFrame " + frame);
        }
    }
}
