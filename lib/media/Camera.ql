package vantel.media {
    import vantel.display.BitmapData;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    // A camera of the device, from getCamera; every member is native.
    [native(cls="CameraClass", instance="CameraObject", gc="exact", methods="auto")]
    public final class Camera extends EventDispatcher {
        public function Camera() {
            super();
        }

        public static native function getCamera(name: String = null): Camera;
        public static native function get names(): Array;
        public static native function get isSupported(): Boolean;
        internal static native function _scanHardware(): void;

        public native function get activityLevel(): Number;
        public native function get bandwidth(): int;
        public native function get currentFPS(): Number;
        public native function get fps(): Number;
        public native function get height(): int;
        public native function get index(): int;
        public native function get keyFrameInterval(): int;
        public native function get loopback(): Boolean;
        public native function get motionLevel(): int;
        public native function get motionTimeout(): int;
        public native function get muted(): Boolean;
        public native function get name(): String;
        public native function get position(): String;
        public native function get quality(): int;
        public native function get width(): int;

        public native function setCursor(value: Boolean): void;
        public native function setKeyFrameInterval(keyFrameInterval: int): void;
        public native function setLoopback(compress: Boolean = false): void;
        public native function setMode(width: int, height: int, fps: Number, favorArea: Boolean = true): void;
        public native function setMotionLevel(motionLevel: int, timeout: int = 2000): void;
        public native function setQuality(bandwidth: int, quality: int): void;

        public native function drawToBitmapData(destination: BitmapData): void;
        public native function copyToByteArray(rect: Rectangle, destination: ByteArray): void;
        public native function copyToVector(rect: Rectangle, destination: Vector.<uint>): void;
    }
}
