// The stage is fitted to the player's view when the first frame is drawn:
// its listeners hear "resize" then, once; later frames of an unchanged
// view announce nothing.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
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
