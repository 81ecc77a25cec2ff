// A listener that throws every frame: each throw is reported as uncaught
// and the frames go on.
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
