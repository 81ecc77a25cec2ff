// A callback the page calls runs under the script time limit like every
// other run of script: one that never returns ends in ScriptTimeoutError
// 1502 after the limit (one second here), the page's call gets its answer,
// and the player goes on to the next call and frame.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.external.ExternalInterface;

    public class Main extends Sprite {
        private var frames:int = 0;

        public function Main() {
            ExternalInterface.addCallback("spin", function():String {
                trace("spinning");
                var n:int = 0;
                while (true) n++;
                return "never";
            });
            ExternalInterface.addCallback("greet", function(who:String):String {
                trace("greeted by " + who);
                return "hello " + who;
            });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frames++;
                trace("frame " + frames);
            });
        }
    }
}
