package {
    import vantel.desktop.Clipboard;
    import vantel.desktop.ClipboardFormats;
    import vantel.desktop.JSClipboard;
    import vantel.desktop.NativeProcess;
    import vantel.events.Event;
    import vantel.events.FileListEvent;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.OutputProgressEvent;
    import vantel.events.ProgressEvent;
    import vantel.filesystem.File;
    import vantel.filesystem.FileMode;
    import vantel.filesystem.FileStream;
    import vantel.utils.ByteArray;

    // The asynchronous file operations and streams driven from C++, which
    // pumps the player's messages between the calls: every event heard goes
    // into the log in the order it came.
    public class FileScenario {
        private static var heard: Array = [];
        private static var pendings: Array = [];
        private static var kept: Array = [];

        public static function log(): String {
            return heard.join("\n");
        }
        public static function count(): int {
            return heard.length;
        }
        public static function pendingCounts(): String {
            return pendings.join(" ");
        }
        // Whether NativeProcess may start the file at path, and a null file.
        public static function validExecutable(path: String): String {
            return NativeProcess.isValidExecutable(new File(path)) + " " + NativeProcess.isValidExecutable(null);
        }
        public static function fileClass(): Class {
            return File;
        }

        public static function clear(): void {
            heard = [];
            pendings = [];
            kept = [];
        }

        private static function listen(target: Object, types: Array): void {
            for each (var type: String in types)
                target.addEventListener(type, note);
        }

        private static function note(e: Event): void {
            var text: String = e.type;
            if (e is IOErrorEvent)
                text += " " + IOErrorEvent(e).errorID;
            if (e is ProgressEvent)
                text += " " + ProgressEvent(e).bytesLoaded + "/" + ProgressEvent(e).bytesTotal;
            if (e is FileListEvent) {
                var names: Array = [];
                for each (var file: File in FileListEvent(e).files)
                    names.push(file.name);
                names.sort();
                text += " [" + names.join(" ") + "]";
            }
            heard.push(text);
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
            } catch (e: Error) {
                heard.push(what + " " + e.errorID);
            }
        }

        // A promise whose source is a stream never opened (with no source
        // when path is "none"), kept for the calls below.
        public static var promise: ScenarioPromise = null;
        public static function promiseOf(path: String): ScenarioPromise {
            promise = new ScenarioPromise(path, path == "none" ? null : new FileStream());
            return promise;
        }
        public static function promiseAsked(): String {
            return promise.asked.join(" ");
        }
        public static function webPageTypes(): String {
            return new JSClipboard(false, false, new Clipboard()).types.join(" ");
        }

        public static function transferModes(): String {
            var c: Clipboard = new Clipboard();
            var thing: Object = {a: 1};
            c.setData("app:thing", thing);
            for each (var mode: String in ["originalPreferred", "originalOnly", "clonePreferred", "cloneOnly"]) {
                var r: Object = c.getData("app:thing", mode);
                heard.push(mode + " " + (r == thing) + " " + (r == null ? null : r.a));
            }
            var other: Clipboard = new Clipboard();
            other.setData("app:plain", thing, false);
            heard.push("cloneOnly of an unserializable " + other.getData("app:plain", "cloneOnly"));
            try {
                c.getData("app:thing", "sideways");
            } catch (e: Error) {
                heard.push("sideways: " + e.message);
            }
            return heard.join("\n");
        }

        // File promises on a private clipboard: one whose path climbs out is
        // refused and stores nothing; a list of two reads back as the same
        // two promises.
        public static function promisesOnAClipboard(): String {
            var c: Clipboard = new Clipboard();
            var format: String = ClipboardFormats.FILE_PROMISE_LIST_FORMAT;
            try {
                c.setData(format, [promiseOf("ok"), promiseOf("a/../b")]);
                heard.push("a/../b taken");
            } catch (e: ArgumentError) {
                heard.push("a/../b: " + e.message + ", stored " + (c.getData(format) as Array).length);
            }
            var first: ScenarioPromise = promiseOf("x/y.bin");
            var second: ScenarioPromise = promiseOf("none");
            heard.push("set " + c.setData(format, [first, second]));
            var back: Array = c.getData(format) as Array;
            heard.push("back " + back.length + " " + (back[0] == first) + " " + (back[1] == second));
            return heard.join("\n");
        }

        // The promise's source reports progress past 32 bits and of an
        // unknown total, its opening, an I/O error and an HTTP status;
        // answers whether anybody listens to its progress.
        public static function sourceReports(): String {
            var s: FileStream = promise.source;
            s.dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, 4294967297, NaN));
            s.dispatchEvent(new Event(Event.OPEN));
            s.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "gone", 2032));
            s.dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, 404));
            return String(s.hasEventListener(ProgressEvent.PROGRESS));
        }

        public static function storagePath(): String {
            return File.applicationStorageDirectory.nativePath;
        }

        // A file under "out" of the storage folder, read and written through
        // file streams: when "out" is a link that leads out of the sandbox,
        // the file keeps its app-storage: URL, and the file manager refuses
        // both.
        public static function throughStorageLink(): void {
            var store: File = File.applicationStorageDirectory;
            var secret: File = store.resolvePath("out/secret.txt");
            heard.push("url " + secret.url);
            attempt("read", function (): void {
                var s: FileStream = new FileStream();
                s.open(secret, FileMode.READ);
                heard.push("read " + s.readUTFBytes(s.bytesAvailable));
                s.close();
            });
            attempt("write", function (): void {
                var s: FileStream = new FileStream();
                s.open(store.resolvePath("out/new.txt"), FileMode.WRITE);
                s.writeUTFBytes("x");
                s.close();
                heard.push("written");
            });
        }

        // Two deletions in a row: the second is refused while the first runs.
        public static function deleteTwice(path: String): void {
            var f: File = new File(path);
            kept.push(f);
            listen(f, [Event.COMPLETE, IOErrorEvent.IO_ERROR]);
            f.deleteFileAsync();
            attempt("second deleteFileAsync", function (): void { f.deleteFileAsync(); });
        }
        // After "complete" the same file takes a new operation.
        public static function deleteAgain(): void {
            var f: File = File(kept[0]);
            attempt("deleteFileAsync again", function (): void { f.deleteFileAsync(); });
        }

        public static function listAsync(path: String): void {
            var f: File = new File(path);
            kept.push(f);
            listen(f, ["directoryListing", IOErrorEvent.IO_ERROR, Event.COMPLETE]);
            f.getDirectoryListingAsync();
        }

        // paths: "from|to".
        public static function copyAsync(paths: String): void {
            var from: String = paths.split("|")[0], to: String = paths.split("|")[1];
            var f: File = new File(from);
            kept.push(f);
            listen(f, [Event.COMPLETE, IOErrorEvent.IO_ERROR]);
            f.copyToAsync(new File(to));
        }

        // The other kinds, one after another on one file each.
        public static function otherKinds(folder: String): void {
            var copy: File = new File(folder + "/tree");
            kept.push(copy);
            copy.addEventListener(Event.COMPLETE, function (e: Event): void {
                heard.push("copied");
                var tree: File = new File(folder + "/tree");
                kept.push(tree);
                tree.addEventListener(Event.COMPLETE, function (e: Event): void {
                    heard.push("deleted the tree");
                    var trash: File = new File(folder + "/copy/leaf");
                    kept.push(trash);
                    trash.addEventListener(Event.COMPLETE, function (e: Event): void { heard.push("trashed"); });
                    trash.moveToTrashAsync();
                });
                tree.deleteDirectoryAsync(true);
            });
            copy.copyToAsync(new File(folder + "/copy"));
        }

        public static function moveThenCancel(paths: String): void {
            var from: String = paths.split("|")[0], to: String = paths.split("|")[1];
            var f: File = new File(from);
            kept.push(f);
            listen(f, [Event.COMPLETE, IOErrorEvent.IO_ERROR]);
            f.moveToAsync(new File(to));
            f.cancel();
        }

        // A read-only stream: on "complete" a read past the end, then close.
        public static function readAsync(path: String): void {
            var s: FileStream = new FileStream();
            kept.push(s);
            listen(s, [IOErrorEvent.IO_ERROR, ProgressEvent.PROGRESS, Event.COMPLETE, Event.CLOSE]);
            s.addEventListener(Event.COMPLETE, function (e: Event): void {
                heard.push("bytesAvailable " + s.bytesAvailable);
                attempt("readByte", function (): void { s.readByte(); });
                s.close();
            });
            s.openAsync(new File(path), FileMode.READ);
        }

        // A read-only stream heard by every listener; on "complete" all of
        // the file is buffered and read, then the stream is closed.
        public static function readWithProgress(path: String): void {
            var s: FileStream = new FileStream();
            kept.push(s);
            listen(s, [IOErrorEvent.IO_ERROR, ProgressEvent.PROGRESS, Event.COMPLETE, Event.CLOSE]);
            s.addEventListener(Event.COMPLETE, function (e: Event): void {
                var bytes: ByteArray = new ByteArray();
                s.readBytes(bytes);
                heard.push("read " + bytes.length + ", position " + s.position);
                s.close();
            });
            s.openAsync(new File(path), FileMode.READ);
        }

        // A stream nobody keeps, heard only by its "complete" listener.
        public static function readDropped(path: String): void {
            var s: FileStream = new FileStream();
            s.addEventListener(Event.COMPLETE, note);
            s.openAsync(new File(path), FileMode.READ);
        }

        // The source's bytes written asynchronously into the copy, the
        // pending counts of every "outputProgress" kept.
        public static function writeAsync(paths: String): void {
            var from: String = paths.split("|")[0], to: String = paths.split("|")[1];
            var source: FileStream = new FileStream();
            source.open(new File(from), FileMode.READ);
            var bytes: ByteArray = new ByteArray();
            source.readBytes(bytes);
            source.close();
            var s: FileStream = new FileStream();
            kept.push(s);
            s.addEventListener(OutputProgressEvent.OUTPUT_PROGRESS, function (e: OutputProgressEvent): void {
                pendings.push(e.bytesPending + "/" + e.bytesTotal);
            });
            listen(s, [IOErrorEvent.IO_ERROR, Event.CLOSE]);
            s.openAsync(new File(to), FileMode.WRITE);
            s.writeBytes(bytes);
            s.close();
        }

        // The exclusion asked for before the folder exists, kept, then
        // applied when the folder is made.
        public static function preventBackup(path: String): void {
            var f: File = new File(path);
            f.preventBackup = true;
            heard.push("stored " + f.preventBackup + ", exists " + f.exists);
            f.createDirectory();
            heard.push("made " + f.isDirectory + ", preventBackup " + f.preventBackup);
        }

        public static function bytesAvailableOf(path: String): Number {
            var s: FileStream = new FileStream();
            s.open(new File(path), FileMode.READ);
            var n: uint = s.bytesAvailable;
            s.close();
            return n;
        }
    }
}
