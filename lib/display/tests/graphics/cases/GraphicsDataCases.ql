package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    // Implements more than one marker: the path test comes first.
    class PathAndFill implements IGraphicsPath, IGraphicsFill, IGraphicsData {
    }

    class OtherFill implements IGraphicsFill, IGraphicsData {
    }

    // The graphics data classes, drawGraphicsData, readGraphicsData and
    // copyFrom.
    public class GraphicsDataCases {
        static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what, "ok");
            } catch (e: Error) {
                trace(what, e.errorID, e.message);
            }
        }

        static function describe(data: Vector.<IGraphicsData>): void {
            trace("items", data.length);
            for (var i: int = 0; i < data.length; i++) {
                var item: Object = data[i];
                if (item is GraphicsSolidFill)
                    trace(" solid", item.color.toString(16), item.alpha);
                else if (item is GraphicsGradientFill)
                    trace(" gradient", item.type, item.colors.map(function (c: *, ...rest): String { return uint(c).toString(16); }),
                          item.alphas, item.ratios, item.spreadMethod, item.interpolationMethod,
                          item.focalPointRatio, item.matrix.a, item.matrix.tx, item.matrix.ty);
                else if (item is GraphicsBitmapFill)
                    trace(" bitmap", item.bitmapData.width, item.bitmapData.height, item.matrix.a, item.matrix.tx,
                          item.repeat, item.smooth);
                else if (item is GraphicsStroke)
                    trace(" stroke", item.thickness, item.fill ? (item.fill as GraphicsSolidFill).color.toString(16) : null);
                else if (item is GraphicsPath)
                    trace(" path", item.winding, item.commands, item.data);
                else if (item is GraphicsEndFill)
                    trace(" end");
                else
                    trace(" other", item);
            }
        }

        public static function main(g: Array, stage: Array): int {
            // Defaults and the enumeration checks.
            var stroke: GraphicsStroke = new GraphicsStroke();
            trace("stroke", stroke.thickness, stroke.pixelHinting, stroke.caps, stroke.joints, stroke.scaleMode,
                  stroke.miterLimit, stroke.fill);
            attempt("stroke caps", function (): void { stroke.caps = "butt"; });
            attempt("stroke joints", function (): void { stroke.joints = null; });
            attempt("stroke scaleMode", function (): void { stroke.scaleMode = "NONE"; });
            trace("stroke kept", stroke.caps, stroke.joints, stroke.scaleMode);
            attempt("new stroke", function (): void { new GraphicsStroke(1, false, "normal", "round", "mitre"); });
            attempt("new stroke order", function (): void { new GraphicsStroke(1, false, "x", "y", "z"); });
            var gradient: GraphicsGradientFill = new GraphicsGradientFill("linear", null, null, null, null, "none");
            trace("gradient", gradient.type, gradient.spreadMethod, gradient.interpolationMethod, gradient.matrix,
                  gradient.focalPointRatio);
            attempt("spread null", function (): void { new GraphicsGradientFill("linear", null, null, null, null, null); });
            try {
                new GraphicsGradientFill("linear", null, null, null, []);
            } catch (e: TypeError) {
                trace("matrix Array", e.errorID);
            }
            attempt("gradient order", function (): void { new GraphicsGradientFill("x", null, null, null, null, "y", "z"); });
            attempt("interpolation", function (): void { gradient.interpolationMethod = "linearrgb"; });
            gradient.type = "radial";
            trace("gradient kept", gradient.type, gradient.interpolationMethod);
            var path: GraphicsPath = new GraphicsPath();
            trace("path", path.commands, path.data, path.winding);
            attempt("winding", function (): void { path.winding = "nonzero"; });
            trace("winding kept", path.winding);
            attempt("new path", function (): void { new GraphicsPath(null, null, "both"); });
            path.wideMoveTo(5, 6);
            trace("wideMoveTo", path.commands, path.data);
            path.wideLineTo(7, 8);
            path.cubicCurveTo(1, 2, 3, 4, 5, 6);
            path.curveTo(1, 2, 3, 4);
            path.lineTo(9, 9);
            path.moveTo(0, 0);
            trace("commands", path.commands, path.data.length);
            var onlyData: GraphicsPath = new GraphicsPath(new <int>[2]);
            onlyData.lineTo(1, 1);
            trace("only data made", onlyData.commands, onlyData.data);
            var triangles: GraphicsTrianglePath = new GraphicsTrianglePath();
            trace("triangles", triangles.vertices, triangles.indices, triangles.uvtData, triangles.culling);
            attempt("culling", function (): void { triangles.culling = "Positive"; });
            attempt("new triangles", function (): void { new GraphicsTrianglePath(null, null, null, "all"); });
            var solid: GraphicsSolidFill = new GraphicsSolidFill();
            var bitmapFill: GraphicsBitmapFill = new GraphicsBitmapFill();
            trace("solid", solid.color, solid.alpha, "bitmap", bitmapFill.bitmapData, bitmapFill.matrix,
                  bitmapFill.repeat, bitmapFill.smooth);
            trace("markers", stroke is IGraphicsStroke, path is IGraphicsPath, solid is IGraphicsFill,
                  new GraphicsEndFill() is IGraphicsData, triangles is IGraphicsPath);
            attempt("new Graphics", function (): void { new Graphics(); });

            // g0: a fill, a path and an end; a stroke without a fill switches
            // the line off; a stroke whose fill ends the fill changes nothing.
            var square: GraphicsPath = new GraphicsPath();
            square.moveTo(0, 0);
            square.lineTo(10, 0);
            square.lineTo(10, 10);
            var data: Vector.<IGraphicsData> = new <IGraphicsData>[new GraphicsSolidFill(0xFF0000, 0.5), square,
                new GraphicsEndFill(), new GraphicsStroke(2), new GraphicsStroke(3, true, "none", "square", "miter", 4,
                new GraphicsSolidFill(0x00FF00)), new GraphicsStroke(5, false, "normal", "none", "round", 3,
                new GraphicsEndFill()), null, new PathAndFill(), new OtherFill(),
                new GraphicsTrianglePath(new <Number>[0, 0, 1, 0, 0, 1])];
            g[0].drawGraphicsData(data);
            g[0].drawGraphicsData(null);
            // g1: gradient fill and gradient stroke objects.
            g[1].drawGraphicsData(new <IGraphicsData>[
                new GraphicsGradientFill("radial", [0xFF0000, 0xFF], [1, 1], [0, 255], new Matrix(1, 0, 0, 1, 2, 3),
                                         "repeat", "linearRGB", 0.5),
                new GraphicsStroke(1, false, "normal", "round", "bevel", 3,
                                   new GraphicsGradientFill("linear", [1, 2], [1, 1], [0, 255])),
                null]);

            // g2: read back: a solid shape gives fill, path, end fill.
            trace("empty", g[2].readGraphicsData().length);
            g[2].beginFill(0x336699, 0.5);
            g[2].drawRect(1, 2, 3, 4);
            g[2].endFill();
            describe(g[2].readGraphicsData());
            // g3: a fill then a stroke: the stroke ends the data with a
            // stroke and an end fill.
            g[3].beginFill(0xFF);
            g[3].drawRect(0, 0, 10, 10);
            g[3].endFill();
            g[3].lineStyle(2, 0xAA0000);
            g[3].moveTo(0, 20);
            g[3].lineTo(10, 20);
            describe(g[3].readGraphicsData(false));
            // g4: a gradient reads back with its alpha in the colour word.
            g[4].beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 0.5], [0, 255],
                                   new Matrix(0.5, 0, 0, 0.5, 10, 20), "reflect", "linearRGB");
            g[4].drawRect(0, 0, 10, 10);
            describe(g[4].readGraphicsData());
            // g5: a bitmap fill reads back with a new BitmapData.
            var pixels: BitmapData = new BitmapData(4, 2, false, 0xFF112233);
            g[5].beginBitmapFill(pixels, new Matrix(2, 0, 0, 2, 5, 6));
            g[5].drawRect(0, 0, 8, 4);
            var bitmapData: Vector.<IGraphicsData> = g[5].readGraphicsData();
            describe(bitmapData);
            trace("same pixels", (bitmapData[0] as GraphicsBitmapFill).bitmapData.getPixel(1, 1).toString(16),
                  (bitmapData[0] as GraphicsBitmapFill).bitmapData != pixels);
            attempt("null bitmap", function (): void { g[6].beginBitmapFill(null); });
            pixels.dispose();
            attempt("disposed bitmap", function (): void { g[6].beginBitmapFill(pixels); });
            // A read drawing replays to the same commands.
            g[7].drawGraphicsData(g[2].readGraphicsData());

            // copyFrom: a copy of the list; null and itself leave nothing.
            g[8].copyFrom(g[2]);
            g[9].drawRect(0, 0, 1, 1);
            g[9].copyFrom(null);
            g[10].drawRect(0, 0, 1, 1);
            g[10].copyFrom(g[10]);
            g[11].copyFrom(g[12]);
            return 12;
        }
    }
}
