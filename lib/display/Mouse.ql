package vantel.ui {
    import vantel.display.BitmapData;
    import vantel.geom.Point;

    // The mouse cursor: shown or hidden on the player, its kind chosen
    // through the player's cursor service (MouseClass). This device offers
    // no cursor choice and no native cursors, so cursor reads null and the
    // cursor settings change nothing. No instance can be made.
    [native(cls="MouseClass", methods="auto")]
    public final class Mouse {
        public static native function hide(): void;
        public static native function show(): void;
        public static native function get supportsCursor(): Boolean;
        public static native function get cursor(): String;
        public static native function set cursor(value: String): void;
        [API("670")]
        public static function registerCursor(name: String, cursor: MouseCursorData): void {
        }
        [API("670")]
        public static function unregisterCursor(name: String): void {
        }
        [API("670")]
        public static function get supportsNativeCursor(): Boolean {
            return false;
        }
    }

    // A custom cursor: its frames, hot spot and frame rate, stored as
    // given except that a negative frame rate is 0.
    public final class MouseCursorData {
        private var m_data: Vector.<BitmapData>;
        private var m_hotSpotX: Number = 0;
        private var m_hotSpotY: Number = 0;
        private var m_frameRate: Number = 0;

        public function MouseCursorData() {
            super();
        }
        public function get data(): Vector.<BitmapData> {
            return m_data;
        }
        public function set data(value: Vector.<BitmapData>): void {
            m_data = value;
        }
        // A new point on every read.
        public function get hotSpot(): Point {
            return new Point(m_hotSpotX, m_hotSpotY);
        }
        public function set hotSpot(value: Point): void {
            if (value == null) Error.throwError(TypeError, 2007, "hotSpot");
            m_hotSpotX = value.x;
            m_hotSpotY = value.y;
        }
        public function get frameRate(): Number {
            return m_frameRate;
        }
        // NaN is kept as it is.
        public function set frameRate(value: Number): void {
            m_frameRate = value < 0 ? 0 : value;
        }
    }
}
