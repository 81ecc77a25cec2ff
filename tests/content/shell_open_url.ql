// A URL opened while the application runs under the shell (an events file's
// url line, as the system hands one to the delegate): below API level 25
// (the generated bundle's namespace 3.9 gives at most 17) an invoke of the
// URL alone with no reason given, so the event's default "standard".
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.InvokeEvent;

    public class Main extends Sprite {
        public function Main() {
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                trace("invoke, reason " + e.reason + ", arguments [" + e.arguments.join(" ") + "]");
            });
        }
    }
}
