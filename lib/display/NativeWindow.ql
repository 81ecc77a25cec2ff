package vantel.display {
    import vantel.events.EventDispatcher;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    // A window of the operating system. Content cannot open or manage
    // windows here: the constructor hands its options to the native _init;
    // close and closed reach the platform window of the application's
    // first window (the shell's), and every other member answers a fixed
    // value, stores nothing and sends no event.
    [native(cls="WindowClass", instance="WindowObject", gc="exact", methods="auto")]
    public class NativeWindow extends EventDispatcher {
        public function NativeWindow(initOptions: NativeWindowInitOptions) {
            super();
            _init(initOptions, true);
        }

        public native function _init(initOptions: NativeWindowInitOptions, onlyFirst: Boolean): void;

        public static function get isSupported(): Boolean {
            return false;
        }
        public static function get supportsMenu(): Boolean {
            return false;
        }
        public static function get supportsNotification(): Boolean {
            return false;
        }
        public static function get supportsTransparency(): Boolean {
            return false;
        }
        public static function get systemMinSize(): Point {
            return null;
        }
        public static function get systemMaxSize(): Point {
            return null;
        }

        public function get stage(): Stage {
            return null;
        }
        public function get title(): String {
            return null;
        }
        public function set title(value: String): void {}
        public function get bounds(): Rectangle {
            return null;
        }
        public function set bounds(value: Rectangle): void {}
        public function get displayState(): String {
            return null;
        }
        public function minimize(): void {}
        public function maximize(): void {}
        public function restore(): void {}
        public function close(): void {
            _close();
        }
        public function get closed(): Boolean {
            return _closed();
        }
        public native function _close(): void;
        public native function _closed(): Boolean;
        public function get visible(): Boolean {
            return false;
        }
        public function set visible(value: Boolean): void {}
        public function get systemChrome(): String {
            return null;
        }
        public function get transparent(): Boolean {
            return false;
        }
        public function get type(): String {
            return null;
        }
        public function get minimizable(): Boolean {
            return false;
        }
        public function get maximizable(): Boolean {
            return false;
        }
        public function get resizable(): Boolean {
            return false;
        }
        public function startMove(): Boolean {
            return false;
        }
        public function startResize(edgeOrCorner: String = "BR"): Boolean {
            return false;
        }
        public function get minSize(): Point {
            return null;
        }
        public function set minSize(value: Point): void {}
        public function get maxSize(): Point {
            return null;
        }
        public function set maxSize(value: Point): void {}
        public function orderToFront(): Boolean {
            return false;
        }
        public function orderToBack(): Boolean {
            return false;
        }
        public function orderInFrontOf(window: NativeWindow): Boolean {
            return false;
        }
        public function orderInBackOf(window: NativeWindow): Boolean {
            return false;
        }
        public function get alwaysInFront(): Boolean {
            return false;
        }
        public function set alwaysInFront(value: Boolean): void {}
        public function get active(): Boolean {
            return false;
        }
        public function activate(): void {}
        public function globalToScreen(globalPoint: Point): Point {
            return null;
        }
        public function get menu(): NativeMenu {
            return null;
        }
        public function set menu(value: NativeMenu): void {}
        public function get width(): Number {
            return 0;
        }
        public function set width(value: Number): void {}
        public function get height(): Number {
            return 0;
        }
        public function set height(value: Number): void {}
        public function get x(): Number {
            return 0;
        }
        public function set x(value: Number): void {}
        public function get y(): Number {
            return 0;
        }
        public function set y(value: Number): void {}
        public function notifyUser(type: String): void {}
        // Called by the runtime to keep windows that stay in front there.
        public function _ensureZOrder(): void {}
    }
}
