// A clip recorded through CameraUI (--record-clip: the camera stand-in
// leaves a copy of camera_clip.mov, 6,000 bytes, in the application's
// temporary folder): the promise names a new file there, and its stream
// reads the clip's bytes in order (their Adler-32 and first bytes traced).
// Once the file is deleted, opening the promise again ends in its I/O
// error; a second recording is a file of its own.
package {
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.MediaEvent;
    import vantel.filesystem.File;
    import vantel.media.CameraUI;
    import vantel.media.MediaPromise;
    import vantel.media.MediaType;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    public class Main extends Sprite {
        private var ui: CameraUI = new CameraUI();
        private var recordings: int = 0;
        private var first: MediaPromise = null;

        public function Main() {
            trace("supported " + CameraUI.isSupported);
            ui.addEventListener(MediaEvent.COMPLETE, onRecorded);
            ui.addEventListener(Event.CANCEL, function (e: Event): void { trace("cancel"); });
            ui.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace("error " + e.errorID + " " + e.text);
            });
            ui.launch(MediaType.VIDEO);
        }

        private function onRecorded(e: MediaEvent): void {
            var promise: MediaPromise = e.data;
            ++recordings;
            var temporary: File = File.createTempDirectory();
            trace("recording " + recordings + ": " + promise.mediaType + " '" + promise.relativePath + "' async "
                  + promise.isAsync + ", file " + promise.file.name + " exists " + promise.file.exists
                  + " in the temporary folder " + (promise.file.parent.nativePath == temporary.parent.nativePath));
            temporary.deleteDirectory();
            if (recordings == 2) {
                trace("a file of its own: " + (promise.file.nativePath != first.file.nativePath) + ", the first "
                      + (first.file.exists ? "still there" : "gone"));
                read(promise, null);
                return;
            }
            first = promise;
            read(promise, function (): void {
                promise.file.deleteFile();
                trace("deleted; opened again");
                read(promise, null);
            });
        }

        private function read(promise: MediaPromise, then: Function): void {
            var stream: IDataInput = null;
            var done: Function = null;
            var failed: Function = null;
            done = function (e: Event): void {
                var bytes: ByteArray = new ByteArray();
                stream.readBytes(bytes);
                var a: uint = 1, b: uint = 0;
                var head: Array = [];
                for (var i: uint = 0; i < bytes.length; ++i) {
                    a = (a + bytes[i]) % 65521;
                    b = (b + a) % 65521;
                    if (i < 8) head.push(bytes[i]);
                }
                trace("read " + bytes.length + " bytes, adler32 " + (b * 65536 + a) + ", first " + head.join(" "));
                promise.removeEventListener(Event.COMPLETE, done);
                promise.removeEventListener(IOErrorEvent.IO_ERROR, failed);
                promise.close();
                if (then != null) then();
                else if (recordings == 1) ui.launch(MediaType.VIDEO);
            };
            failed = function (e: IOErrorEvent): void {
                trace("ioError " + e.errorID + " " + e.text);
                promise.removeEventListener(Event.COMPLETE, done);
                promise.removeEventListener(IOErrorEvent.IO_ERROR, failed);
                if (recordings == 1) ui.launch(MediaType.VIDEO);
            };
            promise.addEventListener(Event.COMPLETE, done);
            promise.addEventListener(IOErrorEvent.IO_ERROR, failed);
            stream = promise.open();
        }
    }
}
