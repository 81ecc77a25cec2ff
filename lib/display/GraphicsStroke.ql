package vantel.display {
    // A line style: thickness, hinting, caps, joints, miter limit, scale
    // mode and the fill the line is drawn with (none: no line).
    public final class GraphicsStroke implements IGraphicsStroke, IGraphicsData {
        public var thickness: Number;
        public var pixelHinting: Boolean;
        private var _caps: String;
        private var _joints: String;
        public var miterLimit: Number;
        private var _scaleMode: String;
        public var fill: IGraphicsFill;

        public function GraphicsStroke(thickness: Number = NaN, pixelHinting: Boolean = false,
                                       scaleMode: String = "normal", caps: String = "none",
                                       joints: String = "round", miterLimit: Number = 3.0,
                                       fill: IGraphicsFill = null) {
            this.thickness = thickness;
            this.pixelHinting = pixelHinting;
            _caps = caps;
            _joints = joints;
            this.miterLimit = miterLimit;
            _scaleMode = scaleMode;
            this.fill = fill;
            checkScaleMode(scaleMode);
            checkCaps(caps);
            checkJoints(joints);
        }

        private static function checkScaleMode(value: String): void {
            if (value != "normal" && value != "none" && value != "vertical" && value != "horizontal")
                Error.throwError(ArgumentError, 2008, "scaleMode");
        }

        private static function checkCaps(value: String): void {
            if (value != "none" && value != "round" && value != "square") Error.throwError(ArgumentError, 2008, "caps");
        }

        private static function checkJoints(value: String): void {
            if (value != "bevel" && value != "miter" && value != "round")
                Error.throwError(ArgumentError, 2008, "joints");
        }

        public function get caps(): String {
            return _caps;
        }

        public function set caps(value: String): void {
            checkCaps(value);
            _caps = value;
        }

        public function get joints(): String {
            return _joints;
        }

        public function set joints(value: String): void {
            checkJoints(value);
            _joints = value;
        }

        public function get scaleMode(): String {
            return _scaleMode;
        }

        public function set scaleMode(value: String): void {
            checkScaleMode(value);
            _scaleMode = value;
        }
    }
}
