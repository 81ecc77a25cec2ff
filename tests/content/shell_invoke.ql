// The application's first invoke under the shell, sent once the content has
// loaded and before the document object exists: a listener added later gets
// it on the next timer tick, with the reason "standard" and the process's
// arguments after their first "--" (-a -- x -- y gives x, --, y).
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.InvokeEvent;

    public class Main extends Sprite {
        public function Main() {
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                trace("invoke, reason " + e.reason + ", arguments [" + e.arguments.join(" ") + "], directory " +
                      e.currentDirectory);
            });
            trace("listening");
        }
    }
}
