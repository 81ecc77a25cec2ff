// The application's invocations under the shell run under the script time
// limit like every other run of script: the first invoke (kept for the
// listener the content adds) and a URL opened while it runs (sent to the
// listener at once) each end in ScriptTimeoutError 1502 after the limit
// (one second here) when the listener never returns, and the application
// goes on to its next frames.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.InvokeEvent;

    public class Main extends Sprite {
        private var frames:int = 0;

        public function Main() {
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
                trace("invoked [" + e.arguments.join(" ") + "], spinning");
                var n:int = 0;
                while (true) n++;
                trace("never");
            });
            addEventListener(Event.ENTER_FRAME, function (e:Event):void {
                frames++;
                trace("frame " + frames);
            });
            trace("listening");
        }
    }
}
