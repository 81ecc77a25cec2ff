package vantel.media {
    import vantel.geom.Rectangle;

    // Where and how large the camera roll's picker shows.
    public class CameraRollBrowseOptions {
        private var _width: Number = 0;
        private var _height: Number = 0;
        private var _origin: Rectangle = null;

        public function CameraRollBrowseOptions() {
            width = 0;
            height = 0;
            origin = new Rectangle(0, 0, 0, 0);
        }

        public function get width(): Number {
            return _width;
        }

        public function set width(value: Number): void {
            _width = value;
        }

        public function get height(): Number {
            return _height;
        }

        public function set height(value: Number): void {
            _height = value;
        }

        public function get origin(): Rectangle {
            return _origin;
        }

        public function set origin(value: Rectangle): void {
            _origin = value;
        }
    }
}
