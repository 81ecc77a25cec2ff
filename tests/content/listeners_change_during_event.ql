// Listeners added or removed while "enterFrame" is delivered count from
// the next frame: one removed by its own call heard this frame once, one
// added by it is first called the frame after. A second object that joined
// at construction is still called in the frame the first one left.
package {
    import vantel.display.Sprite;
    import vantel.events.EventDispatcher;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var other:EventDispatcher = new EventDispatcher();

        public function Main() {
            addEventListener(Event.ENTER_FRAME, once);
            addEventListener(Event.ENTER_FRAME, counter);
        }

        private function once(e:Event):void {
            trace("once, frame " + (frame + 1));
            removeEventListener(Event.ENTER_FRAME, once);
            addEventListener(Event.ENTER_FRAME, late);
        }

        private function counter(e:Event):void {
            frame++;
            trace("counter, frame " + frame);
        }

        private function late(e:Event):void {
            trace("late, frame " + frame);
            removeEventListener(Event.ENTER_FRAME, late);
            removeEventListener(Event.ENTER_FRAME, counter);
        }
    }
}
