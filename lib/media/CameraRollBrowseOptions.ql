package vantel.media {
    import vantel.geom.Rectangle;

    // Where and how large the camera roll's picker shows: a width and a
    // height of 0 or more, and the rectangle it points at, in whole points.
    [native(cls="CameraRollBrowseOptionsClass", instance="CameraRollBrowseOptionsObject", gc="exact", methods="auto")]
    public class CameraRollBrowseOptions {
        public function CameraRollBrowseOptions() {
            super();
            width = 0;
            height = 0;
            origin = new Rectangle(0, 0, 0, 0);
        }

        public native function get width(): Number;
        public native function set width(value: Number): void;
        public native function get height(): Number;
        public native function set height(value: Number): void;
        public native function get origin(): Rectangle;
        public native function set origin(value: Rectangle): void;
    }
}
