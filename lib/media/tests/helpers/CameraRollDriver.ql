package {
    import vantel.display.BitmapData;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.MediaEvent;
    import vantel.geom.Rectangle;
    import vantel.media.CameraRoll;
    import vantel.media.CameraRollBrowseOptions;
    import vantel.media.CameraUI;
    import vantel.media.MediaPromise;
    import vantel.utils.IDataInput;

    // Camera rolls for the C++ tests of the device's album and picker,
    // tracing what each hears under its name.
    public class CameraRollDriver {
        public static var stream: IDataInput = null;

        public static function make(name: String): CameraRoll {
            var roll: CameraRoll = new CameraRoll();
            for each (var type: String in ["complete", "cancel"])
                roll.addEventListener(type, function (e: Event): void {
                    trace(name, e.type, e.bubbles, e.cancelable);
                });
            roll.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace(name, "error", e.errorID);
            });
            roll.addEventListener(MediaEvent.SELECT, function (e: MediaEvent): void {
                var p: MediaPromise = e.data;
                p.addEventListener(Event.COMPLETE, function (c: Event): void {
                    trace(name, "stream complete", stream.bytesAvailable > 100);
                });
                stream = p.open();
                trace(name, "select", p.mediaType, p.relativePath, p.file, stream != null, e.bubbles);
            });
            return roll;
        }

        // A 64 x 48 bitmap: its left half 0x80FF8040 (half transparent), its
        // right half opaque 0xFF2060A0.
        public static function save(roll: CameraRoll): void {
            var b: BitmapData = new BitmapData(64, 48, true, 0x80FF8040);
            b.fillRect(new Rectangle(32, 0, 32, 48), 0xFF2060A0);
            roll.addBitmapData(b);
            trace("supports", CameraRoll.supportsAddBitmapData, CameraRoll.supportsBrowseForImage);
        }

        public static function browse(roll: CameraRoll): void {
            roll.browseForImage();
        }

        public static function browseWith(roll: CameraRoll, width: Number, height: Number, origin: Rectangle): void {
            var o: CameraRollBrowseOptions = new CameraRollBrowseOptions();
            o.width = width;
            o.height = height;
            o.origin = origin;
            roll.browseForImage(o);
        }

        public static function cameraSupported(): void {
            trace("camera", CameraUI.isSupported);
        }

        public static function rect(x: Number, y: Number, w: Number, h: Number): Rectangle {
            return new Rectangle(x, y, w, h);
        }
    }
}
