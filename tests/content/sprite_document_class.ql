// A document class that is a Sprite: made once, on the stage at once
// ("addedToStage" once), its loader info told "init" once, then per frame
// "enterFrame", "frameConstructed" and "exitFrame" in that order.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            trace("constructed, on the stage: " + (stage != null));
            addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void { trace("addedToStage"); });
            loaderInfo.addEventListener(Event.INIT, function(e:Event):void { trace("init"); });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame + ": enterFrame");
            });
            addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void {
                trace("frame " + frame + ": frameConstructed");
            });
            addEventListener(Event.EXIT_FRAME, function(e:Event):void {
                trace("frame " + frame + ": exitFrame");
            });
        }
    }
}
