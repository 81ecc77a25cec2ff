// Every frame: "enterFrame" after the timelines advanced, "frameConstructed"
// once the frame's objects are built, "exitFrame" after the frame scripts;
// each at the target phase, neither bubbling nor cancelable. The document
// object is built in the first frame's queued actions, so its first
// "enterFrame" comes with the second frame.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            trace("constructed");
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
            addEventListener(Event.FRAME_CONSTRUCTED, onOther);
            addEventListener(Event.EXIT_FRAME, onOther);
        }

        private function onEnterFrame(e:Event):void {
            frame++;
            trace("frame " + frame + ": " + e.type + " phase " + e.eventPhase + " bubbles " + e.bubbles +
                  " cancelable " + e.cancelable + " target is Main " + (e.target == this) +
                  " currentTarget is Main " + (e.currentTarget == this));
        }

        private function onOther(e:Event):void {
            trace("frame " + frame + ": " + e.type + " phase " + e.eventPhase);
        }
    }
}
