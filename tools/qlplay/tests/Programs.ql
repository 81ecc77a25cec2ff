// What the command line lets application content reach: a program its
// native processes may start, and an extension it may make a context of.
package {
    import vantel.desktop.NativeProcess;
    import vantel.display.Sprite;
    import vantel.external.ExtensionContext;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            trace("echo valid " + NativeProcess.isValidExecutable(new File("/bin/echo")));
            try {
                trace("context " + (ExtensionContext.createExtensionContext("cliext", null) != null));
            } catch (e:Error) {
                trace("context: " + e.name + " " + e.errorID);
            }
        }
    }
}
