// The checks of the drawing calls and the graphics data classes: each
// refusal raises its error and records nothing, values out of range are
// held as the readback shows, and an uncaught refusal in a frame is
// reported while the frames go on.
package {
    import vantel.display.*;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            var g: Graphics = graphics;
            attempt("gradient type conic", function (): void {
                g.beginGradientFill("conic", [1, 2], [1], [0]);
            });
            attempt("gradient without colors", function (): void {
                g.beginGradientFill("linear", null, null, null);
            });
            attempt("bitmap fill of null", function (): void { g.beginBitmapFill(null); });
            attempt("rect width NaN", function (): void { g.drawRect(0, 0, NaN, 10); });
            attempt("round rect height NaN", function (): void { g.drawRoundRect(0, 0, 10, NaN, 2); });
            attempt("circle radius NaN", function (): void { g.drawCircle(0, 0, NaN); });
            attempt("round rect complex radius NaN", function (): void {
                g.drawRoundRectComplex(0, 0, 10, 10, 1, 1, NaN, 1);
            });
            attempt("path data of 3", function (): void {
                g.drawPath(Vector.<int>([1, 2]), Vector.<Number>([0, 0, 1]));
            });
            attempt("path winding", function (): void {
                g.drawPath(Vector.<int>([1]), Vector.<Number>([0, 0]), "nonzero");
            });
            var six: Vector.<Number> = Vector.<Number>([0, 0, 10, 0, 0, 10]);
            attempt("triangles uvt of 9", function (): void {
                g.drawTriangles(six, null, Vector.<Number>([0, 0, 1, 1, 0, 1, 0, 1, 1]));
            });
            attempt("triangles uvt of 8", function (): void {
                g.drawTriangles(six, null, Vector.<Number>([0, 0, 1, 1, 0, 1, 0, 1]));
            });
            attempt("triangles indices of 4", function (): void {
                g.drawTriangles(six, Vector.<int>([0, 1, 2, 0]));
            });
            attempt("triangles culling", function (): void { g.drawTriangles(six, null, null, "both"); });
            g.clear();
            trace("after the refusals " + g.readGraphicsData().length + " items, width " + width);

            // The data classes check their texts when set and keep the old value.
            var stroke: GraphicsStroke = new GraphicsStroke();
            trace("stroke defaults " + stroke.thickness + " " + stroke.pixelHinting + " " + stroke.scaleMode +
                  " " + stroke.caps + " " + stroke.joints + " " + stroke.miterLimit + " " + stroke.fill);
            attempt("stroke caps", function (): void { stroke.caps = "flat"; });
            attempt("stroke joints", function (): void { stroke.joints = null; });
            attempt("stroke scale mode", function (): void { stroke.scaleMode = "both"; });
            trace("stroke kept " + stroke.caps + " " + stroke.joints + " " + stroke.scaleMode);
            var path: GraphicsPath = new GraphicsPath();
            attempt("path winding nonzero", function (): void { path.winding = "nonzero"; });
            trace("path kept " + path.winding);
            path.wideMoveTo(5, 6);
            trace("wideMoveTo " + path.commands.join(",") + " / " + path.data.join(","));
            var gradient: GraphicsGradientFill = new GraphicsGradientFill();
            attempt("gradient fill type", function (): void { gradient.type = "conic"; });
            attempt("gradient fill spread", function (): void { gradient.spreadMethod = "mirror"; });
            trace("gradient kept " + gradient.type + " " + gradient.spreadMethod);
            var triangles: GraphicsTrianglePath = new GraphicsTrianglePath();
            attempt("triangle path culling", function (): void { triangles.culling = "all"; });
            trace("triangles kept " + triangles.culling);

            // Values held by the conversions, read back from the drawing: a
            // line rounded to 0 pixels stays a hairline, the second rectangle
            // joins the first gradient's path because ratio 256 drops its fill.
            g.lineStyle(0.5, 0xFF);
            g.lineTo(1, 0);
            g.lineStyle(1.5, 0xFF);
            g.lineTo(2, 0);
            g.lineStyle(300, 0xFF);
            g.lineTo(3, 0);
            g.lineStyle();
            g.beginFill(0xFF0000, NaN);
            g.drawRect(NaN, 0, 1, 1);
            g.endFill();
            var twenty: Array = [];
            for (var i: int = 0; i < 20; i++) twenty.push(i << 8);
            g.beginGradientFill("linear", twenty, null, null);
            g.drawRect(0, 0, 1, 1);
            g.beginGradientFill("radial", [1, 2], null, [0, 256]);
            g.drawRect(0, 0, 1, 1);
            g.beginGradientFill("radial", [1, 2], null, null, null, "pad", "rgb", 2);
            g.drawRect(0, 0, 1, 1);
            g.beginGradientFill("radial", [1, 2], null, null, null, "pad", "rgb", -2);
            g.drawRect(0, 0, 1, 1);
            g.endFill();
            for each (var item: Object in g.readGraphicsData()) {
                if (item is GraphicsStroke && item.fill)
                    trace(" stroke " + item.thickness);
                else if (item is GraphicsSolidFill)
                    trace(" solid " + item.color.toString(16) + " alpha " + item.alpha);
                else if (item is GraphicsGradientFill)
                    trace(" gradient " + item.type + " stops " + item.colors.length + " focal " +
                          item.focalPointRatio);
                else if (item is GraphicsPath)
                    trace(" path of " + item.data.length + " from " + item.data[0] + "," + item.data[1]);
            }
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) graphics.drawRect(0, 0, NaN, 1);
        }

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": ok");
            } catch (e: Error) {
                trace(what + ": " + e.errorID);
            }
        }
    }
}
