package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    // A root movie that is replaced by the next: it says what it finds as
    // it is made (its class's count, the movie made before it in its
    // domain, the stage's children), tells the stage it came, draws itself
    // in its colour, counts its frames from 0 and leaves a listener on the
    // stage and a running timer behind. Nothing of it may reach the movie
    // that replaces it, nor run once it is replaced.
    public class ReloadedRoot extends Sprite {
        public static var made:int = 0;
        public static var before:String = "none";
        private var frame:int = 0;
        private var offStage:Boolean = false;
        private var ticks:Timer = new Timer(10);

        public function ReloadedRoot(name:String, colour:uint) {
            made++;
            var url:String = loaderInfo.url;
            trace(name + " made " + made + ", before it " + before + ", " + stage.numChildren +
                  " on the stage, the root " + (root == this) + ", from " + url.substring(url.lastIndexOf("/") + 1));
            before = name;
            // The library's code and the movie's read their compatibility
            // flags: an error raised in the library with its stack trace,
            // and a listener for the end of every load.
            try {
                new Timer(-1);
            } catch (e:RangeError) {
                // Without a debugger the trace is null.
                trace(name + " caught " + e.errorID + ", stack trace " + e.getStackTrace());
            }
            loaderInfo.addEventListener("allComplete", function(e:Event):void {});
            stage.dispatchEvent(new Event("rootCame"));
            stage.addEventListener("rootCame", function(e:Event):void { trace(name + " hears a root come"); });
            graphics.beginFill(colour);
            graphics.drawRect(0, 0, 40, 30);
            graphics.endFill();
            addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace(name + " frame " + frame++); });
            ticks.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                if (!stage && !offStage) trace(name + " ticks on off the stage");
                offStage = !stage;
            });
            ticks.start();
        }
    }
}
