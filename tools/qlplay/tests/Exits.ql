package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.System;

    // Asks the system to end with status 3 in its second frame.
    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame);
                if (frame == 2) System.exit(3);
            });
        }
    }
}
