package {
    import vantel.display.BitmapData;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.IEventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.MediaEvent;
    import vantel.events.ProgressEvent;
    import vantel.geom.Rectangle;
    import vantel.media.CameraRoll;
    import vantel.media.CameraRollBrowseOptions;
    import vantel.media.CameraUI;
    import vantel.media.MediaPromise;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    // A camera UI for the C++ camera tests, tracing what it hears; a picked
    // picture's stream is opened and read whole once complete.
    public class CameraDriver {
        public static var bytes: ByteArray = null;
        public static var promise: MediaPromise = null;
        public static var stream: IDataInput = null;
        // Closes the promise at the stream's first step.
        public static var closeAtFirstStep: Boolean = false;

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what, "ok");
            } catch (e: Error) {
                trace(what, e.errorID);
            }
        }

        public static function camera(): CameraUI {
            var ui: CameraUI = new CameraUI();
            ui.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace("error", e.text, e.errorID, e.target == ui);
            });
            ui.addEventListener(Event.CANCEL, function (e: Event): void {
                trace("cancel", e.bubbles, e.cancelable);
            });
            ui.addEventListener(MediaEvent.COMPLETE, function (e: MediaEvent): void {
                promise = e.data;
                trace("complete", promise.mediaType, "path '" + promise.relativePath + "'", promise.isAsync,
                      promise.file == null ? null : "file " + promise.file.nativePath);
                listen(promise);
                stream = promise.open();
                trace("opened", stream != null);
                // A file's stream may have buffered bytes by now: it is asked for
                // more than any clip holds, which fails however much is buffered
                // and takes nothing from it.
                if (stream != null)
                    attempt("read before the bytes", function (): void {
                        if (promise.file != null) stream.readBytes(new ByteArray(), 0, 0x40000000);
                        else stream.readByte();
                    });
            });
            return ui;
        }

        public static function construct(): void {
            attempt("construct", function (): void { new CameraUI(); });
            attempt("construct roll", function (): void { new CameraRoll(); });
        }

        // The browse options' checks, then every request of a camera roll:
        // the argument errors at once, the results (this platform has no
        // album) later.
        public static function roll(): void {
            var o: CameraRollBrowseOptions = new CameraRollBrowseOptions();
            attempt("width -1", function (): void { o.width = -1; });
            attempt("height NaN", function (): void { o.height = NaN; });
            attempt("origin null", function (): void { o.origin = null; });
            attempt("origin of width -2", function (): void { o.origin = new Rectangle(5, 5, -2, 1); });
            o.width = 100;
            o.height = 900;
            o.origin = new Rectangle(1.4, 2.6, 3.5, 4.5);
            var r: Rectangle = o.origin;
            trace("options", o.width, o.height, r.x, r.y, r.width, r.height, o.origin != r);
            trace("supports", CameraRoll.supportsAddBitmapData, CameraRoll.supportsBrowseForImage);
            var roll: CameraRoll = new CameraRoll();
            for each (var type: String in ["complete", "cancel", "select"])
                roll.addEventListener(type, function (e: Event): void { trace("roll", e.type); });
            roll.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace("roll error", e.errorID, e.text.indexOf("2037") >= 0);
            });
            var disposed: BitmapData = new BitmapData(4, 4);
            disposed.dispose();
            attempt("save null", function (): void { roll.addBitmapData(null); });
            attempt("save disposed", function (): void { roll.addBitmapData(disposed); });
            attempt("save", function (): void { roll.addBitmapData(new BitmapData(4, 4)); });
            attempt("browse", function (): void { roll.browseForImage(); });
            attempt("browse with options", function (): void { roll.browseForImage(o); });
        }

        public static function launch(ui: CameraUI, type: String): void {
            attempt("launch " + type, function (): void { ui.launch(type); });
        }

        private static function listen(p: MediaPromise): void {
            var steps: int = 0;
            p.addEventListener(ProgressEvent.PROGRESS, function (e: ProgressEvent): void {
                if (steps++ == 0) {
                    trace("first progress", e.bytesLoaded, stream.bytesAvailable);
                    if (closeAtFirstStep) p.close();
                }
                if (e.bytesLoaded == e.bytesTotal) trace("progress steps", steps, "of", e.bytesTotal);
            });
            p.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace("stream ioError", e.errorID);
            });
            p.addEventListener(Event.CLOSE, function (e: Event): void {
                trace("closed", e.target == p, "after", steps, "steps");
            });
            p.addEventListener(Event.COMPLETE, function (e: Event): void {
                bytes = new ByteArray();
                var n: uint = stream.bytesAvailable;
                stream.readBytes(bytes, 0, n - 4);
                attempt("read 10 of 4", function (): void { stream.readBytes(bytes, bytes.length, 10); });
                trace("left", stream.bytesAvailable);
                stream.readBytes(bytes, bytes.length);
                trace("stream complete", bytes.length, stream.bytesAvailable);
                attempt("endian x", function (): void { stream.endian = "x"; });
                attempt("objectEncoding 1", function (): void { stream.objectEncoding = 1; });
                stream.endian = "littleEndian";
                trace("endian", stream.endian, stream.objectEncoding);
            });
        }

        // Whether the promise still listens to its stream.
        public static function listening(): void {
            var d: IEventDispatcher = IEventDispatcher(stream);
            trace("listening", d.hasEventListener(Event.COMPLETE), d.hasEventListener(ProgressEvent.PROGRESS),
                  d.hasEventListener(IOErrorEvent.IO_ERROR), d.hasEventListener(Event.CLOSE));
        }

        public static function plainPromise(): void {
            var p: MediaPromise = new MediaPromise();
            trace("plain", p.isAsync, p.open(), p.file, p.mediaType == "", p.relativePath == "");
            p.close();
            var o: CameraRollBrowseOptions = new CameraRollBrowseOptions();
            trace("browse options", o.width, o.height, o.origin.x, o.origin.y, o.origin.isEmpty());
            trace("supported", CameraUI.isSupported);
        }
    }
}
