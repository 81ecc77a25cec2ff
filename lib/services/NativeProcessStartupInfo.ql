// What a script fills in before it starts a native process: the executable,
// the working directory and the arguments. The two files are checked when
// they are assigned, so a refused value never replaces the one kept.
package vantel.desktop {
    import vantel.filesystem.File;

    public class NativeProcessStartupInfo {
        private var _executable: File;
        private var _workingDirectory: File;
        private var _args: Vector.<String>;

        public function NativeProcessStartupInfo() {
            _args = new Vector.<String>();
            super();
        }

        public function get executable(): File {
            return _executable;
        }
        public function set executable(file: File): void {
            if (file == null || !NativeProcess.isValidExecutable(file))
                Error.throwError(ArgumentError, 3214);
            _executable = file;
        }

        public function get workingDirectory(): File {
            return _workingDirectory;
        }
        public function set workingDirectory(file: File): void {
            if (file != null && (!file.exists || !file.isDirectory))
                Error.throwError(ArgumentError, 3215);
            _workingDirectory = file;
        }

        public function get arguments(): Vector.<String> {
            return _args;
        }
        public function set arguments(value: Vector.<String>): void {
            _args = value;
        }
    }
}
