// The stage is fitted to the player's view as the content starts, before
// its document object is made: the object finds the stage's size there,
// and the frames of an unchanged view announce no "resize".
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            trace("at construction: stage " + stage.stageWidth + " x " + stage.stageHeight);
            stage.addEventListener(Event.RESIZE, function(e:Event):void {
                trace(e.type + " at " + e.target + " in frame " + frame + ", bubbles " + e.bubbles);
            });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame);
            });
        }
    }
}
