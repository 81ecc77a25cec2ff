// The render event: an object that listens while off the stage hears
// nothing until it is on the stage and the stage was invalidated; then it
// hears "render" once per invalidated frame, however often invalidate was
// called. An object off the stage hears nothing. A listener that
// invalidates again asks for the next frame's event, not a nested one.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var child:Sprite = new Sprite();
        private var offStage:Sprite = new Sprite();
        private var again:Boolean = true;

        public function Main() {
            child.addEventListener(Event.RENDER, function(e:Event):void {
                trace("render child in frame " + frame + ", target " + (e.target == child));
                if (again) {
                    again = false;
                    stage.invalidate();
                }
            });
            offStage.addEventListener(Event.RENDER, function(e:Event):void {
                trace("render offStage");
            });
            stage.invalidate();
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame);
                if (frame == 2) {
                    addChild(child);
                    stage.invalidate();
                    stage.invalidate();
                }
                if (frame == 5) {
                    removeChild(child);
                    stage.invalidate();
                }
            });
        }
    }
}
