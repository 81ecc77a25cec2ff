package vantel.ui {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // Game controllers. This device has none: GameInput finds no device,
    // and neither a device nor a control can be made by script
    // (GameInputDeviceClass, GameInputControlClass refuse).
    public final class GameInput extends EventDispatcher {
        public function GameInput() {
            super();
        }
        public static function getDeviceAt(index: int): GameInputDevice {
            return null;
        }
        public static function get numDevices(): int {
            return 0;
        }
        public static function get isSupported(): Boolean {
            return false;
        }
    }

    [native(cls="GameInputDeviceClass", methods="auto")]
    public final class GameInputDevice {
        public static const MAX_BUFFER_SIZE: int = 32000;

        public function getControlAt(index: int): GameInputControl {
            return null;
        }
        public function get numControls(): int {
            return 0;
        }
        public function startCachingSamples(numSamples: int, controls: Vector.<String>): void {
        }
        public function get sampleInterval(): int {
            return 0;
        }
        public function set sampleInterval(value: int): void {
        }
        public function stopCachingSamples(): void {
        }
        public function getCachedSamples(data: ByteArray, append: Boolean = false): int {
            return 0;
        }
        public function get enabled(): Boolean {
            return false;
        }
        public function set enabled(value: Boolean): void {
        }
        public function get id(): String {
            return null;
        }
        public function get name(): String {
            return null;
        }
    }

    [native(cls="GameInputControlClass", methods="auto")]
    public dynamic class GameInputControl extends EventDispatcher {
        public function GameInputControl() {
            super();
        }
        public function get value(): Number {
            return 0;
        }
        public function get minValue(): Number {
            return 0;
        }
        public function get maxValue(): Number {
            return 0;
        }
        public function get device(): GameInputDevice {
            return null;
        }
        public function get id(): String {
            return null;
        }
    }
}
