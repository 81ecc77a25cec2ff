package {
    import vantel.events.Event;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            trace("hello");
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame);
            });
        }
    }
}
