// With a one-second script limit, an endless loop in a frame listener is
// stopped by ScriptTimeoutError 1502, reported as uncaught; the next
// frames run.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
        }

        private function onEnterFrame(e:Event):void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) {
                while (true) {}
            }
        }
    }
}
