// Remote content cannot start programs: no file is a valid executable to
// it, even one the application allows.
package {
    import vantel.desktop.NativeProcess;
    import vantel.desktop.NativeProcessStartupInfo;
    import vantel.display.Sprite;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            var cat: File = new File("/bin/cat");
            trace("cat valid " + NativeProcess.isValidExecutable(cat));
            var info: NativeProcessStartupInfo = new NativeProcessStartupInfo();
            try {
                info.executable = cat;
                trace("executable taken");
            } catch (e: Error) {
                trace("executable refused " + e.errorID);
            }
            var process: NativeProcess = new NativeProcess();
            try {
                process.start(info);
                trace("started");
            } catch (e: Error) {
                trace("start refused " + e.errorID + ", running " + process.running);
            }
        }
    }
}
