// The application's lifecycle under the device shell: two deactivate lines
// and one activate line give one "deactivate" and one "activate", each
// activation is followed by an "invoke" without arguments, and an activate
// line while active changes nothing. The frames counted here are the
// "enterFrame" events, one behind the events file's frames.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.InvokeEvent;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            var app: NativeApplication = NativeApplication.nativeApplication;
            for each (var type: String in [Event.DEACTIVATE, Event.ACTIVATE])
                app.addEventListener(type, function (e: Event): void { trace("frame " + frame + ": " + e.type); });
            app.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                trace("frame " + frame + ": invoke with " + e.arguments.length + " arguments, reason " + e.reason);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }
    }
}
