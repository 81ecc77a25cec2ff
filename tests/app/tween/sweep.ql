// The registry of tweens by target: an ended tween's Array stays until
// the frame count reaches the next multiple of 60, when the sweep drops
// ended tweens and empty targets; a target with a live tween stays.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var ended:Object = {x: 0};
        private var live:Object = {x: 0};
        private var listed:Boolean = true;

        public function Main() {
            Driftline.to(ended, 0.1, {x: 1, onComplete: function():void {
                trace("ended at frame " + Driftline.rootFrame + ", listed " + (ended in Driftline.masterList));
            }});
            Driftline.to(live, 0.1, {x: 1});
            Driftline.to(live, 10, {x: 2, overwrite: 0});
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            const now:Boolean = ended in Driftline.masterList;
            if (now != listed) {
                trace("frame " + Driftline.rootFrame + ": ended target listed " + now + ", live target's tweens " +
                      Driftline.masterList[live].length);
                listed = now;
            }
        }
    }
}
