// Under a collection on every allocation, the collections are not counted
// as the script's time: with a one-second limit, a listener that allocates
// for 1.5 s of real time (nearly all of it spent collecting) runs to its
// end, while an endless loop that allocates nothing is still stopped by
// ScriptTimeoutError 1502; the next frame runs.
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
            if (frame == 1) {
                var start:Number = new Date().time;
                var made:Array = [];
                while (new Date().time - start < 1500)
                    made.push({n: made.length});
                trace("frame 1: allocated for 1.5 s: " + (made.length > 0));
            } else if (frame == 2) {
                trace("frame 2");
                while (true) {}
            } else {
                trace("frame " + frame);
            }
        }
    }
}
