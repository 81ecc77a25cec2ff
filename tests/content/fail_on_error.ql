// With --fail-on-error the run ends with status 1 at the first uncaught
// error, at the end of the frame that raised it.
package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    public class Main extends EventDispatcher {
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
