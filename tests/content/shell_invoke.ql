// The application's first invoke under the shell, sent once the content has
// loaded and before the document object exists: a listener added later gets
// it on the next timer tick, with the reason "standard" and the process's
// arguments after their first "--" (-a -- x -- y gives x, --, y), and the
// folder the process started in as a File (outside the sandbox, so only its
// path is shown).
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.InvokeEvent;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                var folder: File = e.currentDirectory;
                trace("invoke, reason " + e.reason + ", arguments [" + e.arguments.join(" ") + "], directory a File " +
                      (folder is File) + ", absolute " +
                      (folder != null && folder.nativePath.charAt(0) == "/") + ", a file: URL " +
                      (folder != null && folder.url.indexOf("file:///") == 0));
            });
            trace("listening");
        }
    }
}
