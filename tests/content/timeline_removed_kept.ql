// A clip the root timeline placed and then removed, which script still
// holds, keeps its content: off the stage it has no parent and still has
// its shape, and added again by script it is drawn where script puts it.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        public var clip:MovieClip;
        private var kept:MovieClip;
        private var frame:int = 0;

        public function Main() {
            kept = clip;
            trace("placed: " + kept.name + ", children " + kept.numChildren + ", width " + kept.width);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            frame++;
            if (frame == 2) {
                trace("removed by the timeline: parent " + kept.parent + ", children " + kept.numChildren +
                      ", width " + kept.width + ", on the list " + (getChildByName("clip") != null));
            } else if (frame == 3) {
                stop();
                kept.x = 60;
                addChild(kept);
                trace("added again: children " + kept.numChildren + ", width " + kept.width);
            }
        }
    }
}
