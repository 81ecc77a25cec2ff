// Programs started as native processes by application content: cat echoes
// standard input (bytes written just before the input is closed too), head copies a million bytes, output nobody listens for
// never holds a program up, exit codes (and none for a stopped program),
// reads of a pipe while running and after the exit, the start-up checks in
// their order, and the folder a program runs in.
package {
    import vantel.desktop.NativeProcess;
    import vantel.desktop.NativeProcessStartupInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.NativeProcessExitEvent;
    import vantel.events.ProgressEvent;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var steps: Array;

        public function Main() {
            steps = [checks, echo, closedAtOnce, million, unheard, falseExit, partialReads, stopped, folder, finish];
            next();
        }

        private function next(): void {
            var step: Function = steps.shift();
            step();
        }

        private static function info(path: String, args: Array = null): NativeProcessStartupInfo {
            var made: NativeProcessStartupInfo = new NativeProcessStartupInfo();
            made.executable = new File(path);
            if (args != null) made.arguments = Vector.<String>(args);
            return made;
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        private function checks(): void {
            trace("supported " + NativeProcess.isSupported + ", cat valid " +
                  NativeProcess.isValidExecutable(new File("/bin/cat")) + ", ls valid " +
                  NativeProcess.isValidExecutable(new File("/bin/ls")));
            var process: NativeProcess = new NativeProcess();
            var withNull: NativeProcessStartupInfo = info("/bin/cat");
            withNull.arguments = Vector.<String>(["-u", null]);
            attempt("null argument", function (): void { process.start(withNull); });
            trace("running after it " + process.running);
            attempt("unregistered path", function (): void { info("/bin/ls"); });
            var missing: NativeProcessStartupInfo = info("/bin/cat");
            attempt("missing folder", function (): void {
                missing.workingDirectory = File.applicationStorageDirectory.resolvePath("no-such-folder");
            });
            next();
        }

        private function echo(): void {
            var process: NativeProcess = new NativeProcess();
            var out: ByteArray = new ByteArray();
            var progress: Array = [];
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                process.standardOutput.readBytes(out, out.length);
            });
            process.addEventListener("standardInputProgress", function (e: ProgressEvent): void {
                progress.push(e.bytesLoaded);
                if (progress.length == 52) {
                    trace("input progress " + progress.slice(0, 3).join(",") + " then " + (progress.length - 2) +
                          " of " + progress[2]);
                    process.closeInput();
                }
            });
            process.addEventListener("standardInputClose", function (e: Event): void {
                trace("standardInputClose, running " + process.running);
            });
            process.addEventListener("standardOutputClose", function (e: Event): void {
                trace("standardOutputClose");
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                out.position = 0;
                var text: String = out.readUTFBytes(9);
                var empty: int = out.readUnsignedShort();
                var ordered: Boolean = out.bytesAvailable == 50;
                for (var i: int = 0; ordered && i < 50; ++i) ordered = out.readUnsignedByte() == i;
                trace("cat echoed '" + text + "', the empty string as " + empty + ", 50 bytes in order " + ordered);
                trace("cat exit " + e.exitCode + ", running " + process.running);
                attempt("write after the exit", function (): void { process.standardInput.writeUTFBytes("x"); });
                next();
            });
            process.start(info("/bin/cat"));
            trace("cat running " + process.running);
            attempt("start while running", function (): void { process.start(new NativeProcessStartupInfo()); });
            process.standardInput.writeUTFBytes("hello cat");
            process.standardInput.writeUTF("");
            // Fifty jobs of one byte each: the bytes come back in the order written.
            for (var i: int = 0; i < 50; ++i) process.standardInput.writeByte(i);
        }

        // The input closed right after a write: the bytes still queued reach
        // cat before the close, and a write once the input is closing fails.
        private function closedAtOnce(): void {
            var process: NativeProcess = new NativeProcess();
            var out: ByteArray = new ByteArray();
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                process.standardOutput.readBytes(out, out.length);
            });
            process.addEventListener("standardInputIoError", function (e: IOErrorEvent): void {
                trace("write while closing: standardInputIoError");
            });
            process.addEventListener("standardInputClose", function (e: Event): void {
                trace("standardInputClose after the write");
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                if (process.standardOutput.bytesAvailable > 0) process.standardOutput.readBytes(out, out.length);
                out.position = 0;
                trace("closed at once: cat echoed '" + out.readUTFBytes(out.length) + "', exit " + e.exitCode);
                next();
            });
            process.start(info("/bin/cat"));
            process.standardInput.writeUTFBytes("hello");
            process.closeInput();
            process.standardInput.writeUTFBytes("late");
        }

        private function million(): void {
            var process: NativeProcess = new NativeProcess();
            var out: ByteArray = new ByteArray();
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                process.standardOutput.readBytes(out, out.length);
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                var intact: Boolean = out.length == 1000000;
                for (var i: int = 0; intact && i < 1000000; i += 997) intact = out[i] == ((i * 7 + 3) & 255);
                trace("head gave " + out.length + " bytes, intact " + intact + ", exit " + e.exitCode);
                next();
            });
            process.start(info("/usr/bin/head", ["-c", "1000000"]));
            var chunk: ByteArray = new ByteArray();
            for (var part: int = 0; part < 10; ++part) {
                chunk.length = 0;
                for (var i: int = 0; i < 100000; ++i) {
                    var at: int = part * 100000 + i;
                    chunk.writeByte((at * 7 + 3) & 255);
                }
                process.standardInput.writeBytes(chunk);
            }
        }

        private function unheard(): void {
            var process: NativeProcess = new NativeProcess();
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                trace("100000 unheard bytes, exit " + e.exitCode + ", left unread " +
                      process.standardOutput.bytesAvailable);
                next();
            });
            process.start(info("/usr/bin/head", ["-c", "100000", "/dev/zero"]));
        }

        private function falseExit(): void {
            var process: NativeProcess = new NativeProcess();
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                trace("false exit " + e.exitCode);
                next();
            });
            process.start(info("/bin/false"));
        }

        private function partialReads(): void {
            var process: NativeProcess = new NativeProcess();
            var told: Boolean = false;
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                if (told || process.standardOutput.bytesAvailable < 3) return;
                told = true;
                attempt("readInt of 3 bytes while running", function (): void { process.standardOutput.readInt(); });
                trace("still unread " + process.standardOutput.bytesAvailable);
                process.closeInput();
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                var pipe: * = process.standardOutput;
                attempt("readInt of 3 bytes after the exit", function (): void { pipe.readInt(); });
                trace("bytes " + pipe.readUnsignedByte() + " " + pipe.readUnsignedByte() + " " + pipe.readUnsignedByte());
                attempt("readInt once empty", function (): void { pipe.readInt(); });
                next();
            });
            process.start(info("/bin/cat"));
            var three: ByteArray = new ByteArray();
            three.writeByte(1);
            three.writeByte(2);
            three.writeByte(3);
            process.standardInput.writeBytes(three);
        }

        private function stopped(): void {
            var process: NativeProcess = new NativeProcess();
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                trace("stopped program: exit code " + e.exitCode + ", running " + process.running);
                next();
            });
            process.start(info("/bin/sleep", ["30"]));
            process.exit(true);
        }

        private function folder(): void {
            var process: NativeProcess = new NativeProcess();
            var where: File = File.applicationStorageDirectory;
            where.createDirectory();
            var start: NativeProcessStartupInfo = info("/bin/pwd");
            start.workingDirectory = where;
            var out: String = "";
            process.addEventListener("standardOutputData", function (e: ProgressEvent): void {
                out += process.standardOutput.readUTFBytes(process.standardOutput.bytesAvailable);
            });
            process.addEventListener("exit", function (e: NativeProcessExitEvent): void {
                var printed: String = out.replace(/\n$/, "");
                var real: File = new File(where.nativePath);
                real.canonicalize();
                trace("pwd printed the folder given " + (printed == real.nativePath || printed == where.nativePath) +
                      ", exit " + e.exitCode);
                next();
            });
            process.start(start);
        }

        private function finish(): void {
            trace("done");
        }
    }
}
