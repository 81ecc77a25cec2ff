package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    public class Main extends EventDispatcher {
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
