// The game controllers. This platform has none: GameInput lists no device
// and says it is unsupported; devices and controls are made only by the
// player for a controller it found, so none is ever made here.
package vantel.ui {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    [native(cls="GameInputClass", instance="GameInputObject", gc="exact", methods="auto")]
    [Event(name="deviceAdded", type="vantel.events.GameInputEvent")]
    [Event(name="deviceRemoved", type="vantel.events.GameInputEvent")]
    [Event(name="deviceUnusable", type="vantel.events.GameInputEvent")]
    public final class GameInput extends EventDispatcher {
        public static native function get numDevices(): int;
        public static native function getDeviceAt(index: int): GameInputDevice;
        public static native function get isSupported(): Boolean;
    }

    [native(cls="GameInputDeviceClass", instance="GameInputDeviceObject", gc="exact", methods="auto")]
    public final class GameInputDevice {
        public static const MAX_BUFFER_SIZE: int = 32000;

        public native function getControlAt(index: int): GameInputControl;
        public native function get numControls(): int;
        public native function startCachingSamples(numSamples: int, controls: Vector.<String>): void;
        public native function stopCachingSamples(): void;
        public native function getCachedSamples(data: ByteArray, append: Boolean = false): int;
        public native function get sampleInterval(): int;
        public native function set sampleInterval(value: int): void;
        public native function get enabled(): Boolean;
        public native function set enabled(value: Boolean): void;
        public native function get id(): String;
        public native function get name(): String;
    }

    [native(cls="GameInputControlClass", instance="GameInputControlObject", gc="exact", methods="auto")]
    [Event(name="change", type="vantel.events.Event")]
    public dynamic class GameInputControl extends EventDispatcher {
        public native function get value(): Number;
        public native function get minValue(): Number;
        public native function get maxValue(): Number;
        public native function get device(): GameInputDevice;
        public native function get id(): String;
    }
}
