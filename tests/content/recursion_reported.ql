// A listener that recurses without end gets a stack overflow error,
// reported as uncaught; the player stays up and the frames go on.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
        }

        private function deeper(n:int):int {
            return deeper(n + 1) + 1;
        }

        private function onEnterFrame(e:Event):void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) deeper(0);
        }
    }
}
