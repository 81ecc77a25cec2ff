// The root movie starts as its first frame arrives, before the player's
// first tick: the document object is made at the clock's start on a stage
// already fitted to the view, what it adds reaches the stage at once, and
// each tick after that is one frame, its enterFrame a frame's time later.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getTimer;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            trace("constructed at " + getTimer() + " ms, on the stage " + (stage != null) + ", stage " +
                  stage.stageWidth + " x " + stage.stageHeight);
            var child: Sprite = new Sprite();
            child.addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                trace("the child reaches the stage at " + getTimer() + " ms, in frame " + frame);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                trace("enterFrame " + frame + " at " + getTimer() + " ms");
            });
            addChild(child);
            trace("constructed");
        }
    }
}
