// A listener that throws every frame: each throw is reported as uncaught
// and the frames go on.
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
