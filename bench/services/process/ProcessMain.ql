package {
    import vantel.desktop.NativeProcess;
    import vantel.desktop.NativeProcessStartupInfo;
    import vantel.display.Sprite;
    import vantel.events.NativeProcessExitEvent;
    import vantel.events.ProgressEvent;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;

    // Starts head for 100 MB of zeros and takes its output with readBytes
    // on every "standardOutputData"; traces the count at the exit.
    public class Main extends Sprite {
        public function Main() {
            var process: NativeProcess = new NativeProcess();
            var into: ByteArray = new ByteArray();
            var total: Number = 0;
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                process.standardOutput.readBytes(into);
                total += into.length;
                into.length = 0;
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                trace("received " + total + " exit " + e.exitCode);
            });
            var info: NativeProcessStartupInfo = new NativeProcessStartupInfo();
            info.executable = new File("/usr/bin/head");
            info.arguments = Vector.<String>(["-c", "104857600", "/dev/zero"]);
            process.start(info);
        }
    }
}
