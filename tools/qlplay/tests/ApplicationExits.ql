package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;

    // Asks the application to end with code 0 in its second frame; outside
    // the application sandbox the application object is refused.
    public class Main extends Sprite {
        private var frame:int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                trace("frame " + frame);
                if (frame == 2) NativeApplication.nativeApplication.exit(0);
            });
        }
    }
}
