// Tweens of one target: by default a new tween disables every live tween
// of its target, whatever their properties, and a disabled tween never
// writes again nor completes; with overwrite 0 both run to the end.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var one:Object = {x: 0, y: 0};
        private var two:Object = {x: 0, y: 0};
        private var first:Driftline;
        private var frame:int = 0;

        public function Main() {
            first = Driftline.to(one, 0.3, {x: 90, onComplete: report, onCompleteParams: ["first"]});
            Driftline.to(two, 0.3, {x: 30, onComplete: report, onCompleteParams: ["x of two"]});
            Driftline.to(two, 0.3, {y: 60, overwrite: 0, onComplete: report, onCompleteParams: ["y of two"]});
            trace("tweens of two: " + Driftline.masterList[two].length);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function report(which:String):void {
            trace(which + " complete: one " + one.x + "," + one.y + " two " + two.x + "," + two.y);
        }

        private function onFrame(e:Event):void {
            frame++;
            trace("frame " + frame + ": one " + one.x + "," + one.y + " two " + two.x + "," + two.y);
            if (frame == 1) {
                Driftline.to(one, 0.3, {y: 40, onComplete: report, onCompleteParams: ["second"]});
                trace("first gc " + first.gc + " active " + first.active + ", tweens of one: " +
                      Driftline.masterList[one].length);
            }
        }
    }
}
