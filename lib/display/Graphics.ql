package vantel.display {
    import vantel.geom.Matrix;

    // The vector drawing interface of a Sprite or Shape. The primitives are
    // natives that record commands into the owner's display node; circles,
    // ellipses, graphics data and the readback are written over them here.
    // Only display objects make instances.
    [native(cls="GraphicsClass", instance="GraphicsObject", methods="auto")]
    public final class Graphics {
        public function Graphics() {
        }

        public native function clear(): void;
        public native function beginFill(color: uint, alpha: Number = 1.0): void;
        public native function beginGradientFill(type: String, colors: Array, alphas: Array, ratios: Array,
                                                 matrix: Matrix = null, spreadMethod: String = "pad",
                                                 interpolationMethod: String = "rgb",
                                                 focalPointRatio: Number = 0): void;
        public native function beginBitmapFill(bitmap: BitmapData, matrix: Matrix = null, repeat: Boolean = true,
                                               smooth: Boolean = false): void;
        public native function lineGradientStyle(type: String, colors: Array, alphas: Array, ratios: Array,
                                                 matrix: Matrix = null, spreadMethod: String = "pad",
                                                 interpolationMethod: String = "rgb",
                                                 focalPointRatio: Number = 0): void;
        public native function lineStyle(thickness: Number = undefined, color: uint = 0, alpha: Number = 1.0,
                                         pixelHinting: Boolean = false, scaleMode: String = "normal",
                                         caps: String = null, joints: String = null,
                                         miterLimit: Number = 3): void;
        public native function drawRect(x: Number, y: Number, width: Number, height: Number): void;
        public native function drawRoundRect(x: Number, y: Number, width: Number, height: Number,
                                             ellipseWidth: Number, ellipseHeight: Number = undefined): void;
        [Inspectable(environment="none")]
        public native function drawRoundRectComplex(x: Number, y: Number, width: Number, height: Number,
                                                    topLeftRadius: Number, topRightRadius: Number,
                                                    bottomLeftRadius: Number, bottomRightRadius: Number): void;

        // A rounded rectangle whose corners meet: eight quadratic curves.
        public function drawCircle(x: Number, y: Number, radius: Number): void {
            drawRoundRect(x - radius, y - radius, 2 * radius, 2 * radius, 2 * radius, 2 * radius);
        }

        public function drawEllipse(x: Number, y: Number, width: Number, height: Number): void {
            drawRoundRect(x, y, width, height, width, height);
        }

        public native function moveTo(x: Number, y: Number): void;
        public native function lineTo(x: Number, y: Number): void;
        public native function curveTo(controlX: Number, controlY: Number, anchorX: Number, anchorY: Number): void;
        [API("674")]
        public native function cubicCurveTo(controlX1: Number, controlY1: Number, controlX2: Number,
                                            controlY2: Number, anchorX: Number, anchorY: Number): void;
        public native function endFill(): void;
        // Shader fills draw nothing here.
        [Version("10")]
        public native function beginShaderFill(shader: Shader, matrix: Matrix = null): void;
        [Version("10")]
        public native function lineShaderStyle(shader: Shader, matrix: Matrix = null): void;
        public native function copyFrom(sourceGraphics: Graphics): void;
        public native function lineBitmapStyle(bitmap: BitmapData, matrix: Matrix = null, repeat: Boolean = true,
                                               smooth: Boolean = false): void;
        public native function drawPath(commands: Vector.<int>, data: Vector.<Number>,
                                        winding: String = "evenOdd"): void;
        public native function drawTriangles(vertices: Vector.<Number>, indices: Vector.<int> = null,
                                             uvtData: Vector.<Number> = null, culling: String = "none"): void;

        private function drawPathObject(path: IGraphicsPath): void {
            if (path is GraphicsPath) {
                var p: GraphicsPath = GraphicsPath(path);
                drawPath(p.commands, p.data, p.winding);
            } else if (path is GraphicsTrianglePath) {
                var t: GraphicsTrianglePath = GraphicsTrianglePath(path);
                drawTriangles(t.vertices, t.indices, t.uvtData, t.culling);
            }
        }

        private function beginFillObject(fill: IGraphicsFill): void {
            if (fill == null || fill is GraphicsEndFill) {
                endFill();
            } else if (fill is GraphicsSolidFill) {
                var s: GraphicsSolidFill = GraphicsSolidFill(fill);
                beginFill(s.color, s.alpha);
            } else if (fill is GraphicsGradientFill) {
                var g: GraphicsGradientFill = GraphicsGradientFill(fill);
                beginGradientFill(g.type, g.colors, g.alphas, g.ratios, g.matrix, g.spreadMethod,
                                  g.interpolationMethod, g.focalPointRatio);
            } else if (fill is GraphicsBitmapFill) {
                var b: GraphicsBitmapFill = GraphicsBitmapFill(fill);
                beginBitmapFill(b.bitmapData, b.matrix, b.repeat, b.smooth);
            } else if (fill is GraphicsShaderFill) {
                var sh: GraphicsShaderFill = GraphicsShaderFill(fill);
                beginShaderFill(sh.shader, sh.matrix);
            }
        }

        private function beginStrokeObject(stroke: IGraphicsStroke): void {
            var s: GraphicsStroke = stroke as GraphicsStroke;
            if (s == null || !(s.fill is IGraphicsFill)) {
                lineStyle(NaN, 0, 1.0, false, "normal", null, null, 3);
                return;
            }
            var fill: IGraphicsFill = s.fill;
            if (fill is GraphicsSolidFill) {
                var solid: GraphicsSolidFill = GraphicsSolidFill(fill);
                lineStyle(s.thickness, solid.color, solid.alpha, s.pixelHinting, s.scaleMode, s.caps, s.joints,
                          s.miterLimit);
            } else if (fill is GraphicsGradientFill) {
                var g: GraphicsGradientFill = GraphicsGradientFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineGradientStyle(g.type, g.colors, g.alphas, g.ratios, g.matrix, g.spreadMethod,
                                  g.interpolationMethod, g.focalPointRatio);
            } else if (fill is GraphicsBitmapFill) {
                var b: GraphicsBitmapFill = GraphicsBitmapFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineBitmapStyle(b.bitmapData, b.matrix, b.repeat, b.smooth);
            } else if (fill is GraphicsShaderFill) {
                var sh: GraphicsShaderFill = GraphicsShaderFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineShaderStyle(sh.shader, sh.matrix);
            }
        }

        // Replays graphics data: paths, fills and strokes in order, the
        // first interface that matches deciding; anything else is skipped.
        public function drawGraphicsData(graphicsData: Vector.<IGraphicsData>): void {
            if (graphicsData == null) return;
            for (var i: int = 0; i < graphicsData.length; i++) {
                var item: IGraphicsData = graphicsData[i];
                if (item is IGraphicsPath)
                    drawPathObject(IGraphicsPath(item));
                else if (item is IGraphicsFill)
                    beginFillObject(IGraphicsFill(item));
                else if (item is IGraphicsStroke)
                    beginStrokeObject(IGraphicsStroke(item));
            }
        }

        private native function nativeGetGraphicsData(result: Vector.<IGraphicsData>, recurse: Boolean): void;

        [API("686")]
        public function readGraphicsData(recurse: Boolean = true): Vector.<IGraphicsData> {
            var result: Vector.<IGraphicsData> = new Vector.<IGraphicsData>();
            nativeGetGraphicsData(result, recurse);
            return result;
        }
    }
}
