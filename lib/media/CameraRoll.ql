package vantel.media {
    import vantel.display.BitmapData;
    import vantel.events.EventDispatcher;

    // The device's photo album: a bitmap saved into it ("complete" or
    // "error"), or a picture picked from it ("select" with a MediaPromise,
    // "cancel" or "error").
    [native(cls="CameraRollClass", instance="CameraRollObject", gc="exact", methods="auto")]
    public class CameraRoll extends EventDispatcher {
        public function CameraRoll() {
            super();
        }

        public static native function get supportsAddBitmapData(): Boolean;
        public static native function get supportsBrowseForImage(): Boolean;
        public native function addBitmapData(bitmapData: BitmapData): void;
        public native function browseForImage(value: CameraRollBrowseOptions = null): void;
    }
}
