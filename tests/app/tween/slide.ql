// A 0.4 s slide at 10 frames a second, eased out: at 0.2 s the ratio is
// 0.75, at 0.4 s the end values are written exactly and onComplete runs
// once, after the last write. A String value is an offset from the value
// the first render finds, not the value at creation.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var clip:Shape = new Shape();
        private var offset:Object = {x: 7};
        private var slide:Driftline;
        private var frame:int = 0;
        private var completions:int = 0;

        public function Main() {
            clip.x = 20;
            clip.y = 10;
            slide = Driftline.to(clip, 0.4, {x: 100, y: 50, onUpdate: moved, onComplete: done});
            Driftline.to(offset, 0.4, {x: "-20", onComplete: offsetDone});
            offset.x = 30;
            trace("made: x " + clip.x + " y " + clip.y + " initted " + slide.initted);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function moved():void {
            trace("render at " + slide.currentTime.toFixed(3) + ": ratio " + slide.ratio + " x " + clip.x +
                  " y " + clip.y);
        }

        private function done():void {
            completions++;
            trace("complete " + completions + ": x " + clip.x + " y " + clip.y + " gc " + slide.gc);
        }

        private function offsetDone():void {
            trace("offset complete: x " + offset.x);
        }

        private function onFrame(e:Event):void {
            frame++;
            if (frame == 7)
                trace("later: x " + clip.x + " y " + clip.y + " completions " + completions);
        }
    }
}
