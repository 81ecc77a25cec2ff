package vantel.display {
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;

    // A display screen of the device as the platform describes it. Only the
    // natives make screens: each read of mainScreen or screens gives new
    // ones, while one screen answers the same rectangles on every read.
    [native(cls="ScreenClass", instance="ScreenObject", gc="exact", methods="auto")]
    public final class Screen extends EventDispatcher {
        public static native function get screens(): Array;
        public static native function get mainScreen(): Screen;
        public static native function getScreensForRectangle(rect: Rectangle): Array;

        public native function get bounds(): Rectangle;
        public native function get visibleBounds(): Rectangle;
        public native function get colorDepth(): int;

        public function Screen() {
            super();
        }
    }
}
