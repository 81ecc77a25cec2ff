package vantel.display {
    // A path as drawing commands and their coordinates; the drawing
    // methods make the two vectors when they are missing.
    public final class GraphicsPath implements IGraphicsPath, IGraphicsData {
        public var commands: Vector.<int>;
        public var data: Vector.<Number>;
        private var _winding: String;

        public function GraphicsPath(commands: Vector.<int> = null, data: Vector.<Number> = null,
                                     winding: String = "evenOdd") {
            this.commands = commands;
            this.data = data;
            checkWinding(winding);
            _winding = winding;
        }

        private static function checkWinding(value: String): void {
            if (value != "evenOdd" && value != "nonZero") Error.throwError(ArgumentError, 2008, "winding");
        }

        public function get winding(): String {
            return _winding;
        }

        public function set winding(value: String): void {
            checkWinding(value);
            _winding = value;
        }

        private function ensureVectors(): void {
            if (commands == null) commands = new Vector.<int>();
            if (data == null) data = new Vector.<Number>();
        }

        public function moveTo(x: Number, y: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.MOVE_TO);
            data.push(x, y);
        }

        public function lineTo(x: Number, y: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.LINE_TO);
            data.push(x, y);
        }

        public function curveTo(controlX: Number, controlY: Number, anchorX: Number, anchorY: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.CURVE_TO);
            data.push(controlX, controlY, anchorX, anchorY);
        }

        [API("674")]
        public function cubicCurveTo(controlX1: Number, controlY1: Number, controlX2: Number, controlY2: Number,
                                     anchorX: Number, anchorY: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.CUBIC_CURVE_TO);
            data.push(controlX1, controlY1, controlX2, controlY2, anchorX, anchorY);
        }

        public function wideLineTo(x: Number, y: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.WIDE_LINE_TO);
            data.push(0, 0, x, y);
        }

        public function wideMoveTo(x: Number, y: Number): void {
            ensureVectors();
            commands.push(GraphicsPathCommand.WIDE_MOVE_TO);
            data.push(0, 0, x, y);
        }
    }
}
