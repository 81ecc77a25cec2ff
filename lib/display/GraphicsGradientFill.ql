package vantel.display {
    import vantel.geom.Matrix;

    // A linear or radial gradient fill; the enumerated texts are checked
    // whenever they are set.
    public final class GraphicsGradientFill implements IGraphicsFill, IGraphicsData {
        private var _type: String;
        public var colors: Array;
        public var alphas: Array;
        public var ratios: Array;
        public var matrix: Matrix;
        private var _spreadMethod: String;
        private var _interpolationMethod: String;
        public var focalPointRatio: Number;

        public function GraphicsGradientFill(type: String = "linear", colors: Array = null, alphas: Array = null,
                                             ratios: Array = null, matrix: * = null, spreadMethod: * = "pad",
                                             interpolationMethod: String = "rgb", focalPointRatio: Number = 0) {
            _type = type;
            this.colors = colors;
            this.alphas = alphas;
            this.ratios = ratios;
            this.matrix = matrix;
            _spreadMethod = spreadMethod == null ? null : String(spreadMethod);
            _interpolationMethod = interpolationMethod;
            this.focalPointRatio = focalPointRatio;
            checkType(_type);
            checkSpreadMethod(_spreadMethod);
            checkInterpolationMethod(_interpolationMethod);
        }

        private static function checkType(value: String): void {
            if (value != "linear" && value != "radial") Error.throwError(ArgumentError, 2008, "type");
        }

        private static function checkSpreadMethod(value: String): void {
            if (value != "none" && value != "pad" && value != "reflect" && value != "repeat")
                Error.throwError(ArgumentError, 2008, "spreadMethod");
        }

        private static function checkInterpolationMethod(value: String): void {
            if (value != "linearRGB" && value != "rgb") Error.throwError(ArgumentError, 2008, "interpolationMethod");
        }

        public function get type(): String {
            return _type;
        }

        public function set type(value: String): void {
            checkType(value);
            _type = value;
        }

        public function get spreadMethod(): String {
            return _spreadMethod;
        }

        public function set spreadMethod(value: String): void {
            checkSpreadMethod(value);
            _spreadMethod = value;
        }

        public function get interpolationMethod(): String {
            return _interpolationMethod;
        }

        public function set interpolationMethod(value: String): void {
            checkInterpolationMethod(value);
            _interpolationMethod = value;
        }
    }
}
