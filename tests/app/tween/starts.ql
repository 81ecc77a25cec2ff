// How tweens start and end besides a plain to: from renders its start at
// once and runs back to the current values; a zero-duration tween renders
// its end and completes inside its construction; a delayed call fires
// once with its params, and killTweensOf of its callback cancels it; a
// tween of reserved keys only runs its time and completes. The clock reads
// 100 ms when the tweens are made.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getTimer;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var back:Object = {x: 50};
        private var instant:Object = {x: 1};

        public function Main() {
            Driftline.from(back, 0.3, {x: 0, onComplete: say, onCompleteParams: ["from complete"]});
            trace("after from: x " + back.x);
            Driftline.to(instant, 0, {x: 9, onComplete: say, onCompleteParams: ["zero complete"]});
            trace("after zero: x " + instant.x);
            Driftline.delayedCall(0.3, called, ["a", 2]);
            Driftline.delayedCall(0.2, cancelled);
            Driftline.killTweensOf(cancelled);
            Driftline.to({}, 0.2, {delay: 0.1, data: 5, onComplete: say, onCompleteParams: ["reserved complete"]});
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function say(text:String):void {
            trace(text + " at " + getTimer() + " ms");
        }

        private function called(a:String, b:int):void {
            trace("delayed call (" + a + ", " + b + ") at " + getTimer() + " ms");
        }

        private function cancelled():void {
            trace("the cancelled call ran");
        }

        private function onFrame(e:Event):void {
            trace(getTimer() + " ms: back " + back.x);
        }
    }
}
