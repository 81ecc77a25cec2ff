// A program of the platform, started from checked start-up information:
// its standard input, output and error as pipes, its exit as an event.
// Only application-sandbox content can start one, and only a program the
// application allows.
package vantel.desktop {
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.filesystem.File;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;

    [native(cls="NativeProcessClass", instance="NativeProcessObject", gc="exact", methods="auto")]
    [Event(name="standardOutputData", type="vantel.events.ProgressEvent")]
    [Event(name="standardErrorData", type="vantel.events.ProgressEvent")]
    [Event(name="standardInputProgress", type="vantel.events.ProgressEvent")]
    [Event(name="standardOutputClose", type="vantel.events.Event")]
    [Event(name="standardErrorClose", type="vantel.events.Event")]
    [Event(name="standardInputClose", type="vantel.events.Event")]
    [Event(name="standardOutputIoError", type="vantel.events.IOErrorEvent")]
    [Event(name="standardErrorIoError", type="vantel.events.IOErrorEvent")]
    [Event(name="standardInputIoError", type="vantel.events.IOErrorEvent")]
    [Event(name="exit", type="vantel.events.NativeProcessExitEvent")]
    public class NativeProcess extends EventDispatcher {
        public function NativeProcess() {
            super();
        }

        public static function get isSupported(): Boolean {
            return true;
        }

        public static native function isValidExecutable(file: File): Boolean;

        // A running process is reported first, then a bad executable, then
        // a bad folder; nothing has changed when one of them is raised.
        public function start(info: NativeProcessStartupInfo): void {
            if (running)
                Error.throwError(IllegalOperationError, 3213);
            if (info.executable == null || !isValidExecutable(info.executable))
                Error.throwError(ArgumentError, 3214);
            var folder: String = "";
            var directory: File = info.workingDirectory;
            if (directory != null) {
                if (!directory.exists || !directory.isDirectory)
                    Error.throwError(ArgumentError, 3215);
                folder = directory.nativePath;
            }
            internalStart(info.executable.nativePath, info.arguments, folder);
        }

        private native function internalStart(executable: String, arguments: Vector.<String>,
                                              workingDirectory: String): void;

        public native function get running(): Boolean;
        public native function get standardInput(): IDataOutput;
        public native function get standardOutput(): IDataInput;
        public native function get standardError(): IDataInput;
        public native function closeInput(): void;
        public native function exit(force: Boolean = false): void;
    }
}
