package {
    import vantel.display.*;

    // Rectangles, rounded rectangles, circles, paths and triangles.
    public class GraphicsShapeCases {
        static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what, "ok");
            } catch (e: Error) {
                trace(what, e.errorID, e.message);
            }
        }

        public static function main(g: Array, stage: Array): int {
            // g0: rectangles; NaN x draws at 0; ties to even after the sum.
            g[0].drawRect(NaN, 0, 10, 10);
            g[0].drawRect(0.025, 0.075, 1, 1);
            // g1: a NaN size makes no list.
            attempt("rect NaN width", function (): void { g[1].drawRect(0, 0, NaN, 10); });
            attempt("rect NaN height", function (): void { g[1].drawRect(0, 0, 10, NaN); });
            // g2: the ellipse height defaults to the width; square corners.
            g[2].drawRoundRect(0, 0, 100, 50, 20);
            g[2].drawRoundRect(0, 0, 10, 10, 0);
            // g3: a circle; one of radius 0.
            g[3].drawCircle(0, 0, 10);
            g[3].drawCircle(5, 5, 0);
            attempt("circle NaN", function (): void { g[4].drawCircle(0, 0, NaN); });
            // g5: an ellipse and a complex rectangle.
            g[5].drawEllipse(0, 0, 20, 10);
            g[5].drawRoundRectComplex(0, 0, 100, 50, 10, 0, 20, 5);
            g[5].drawRoundRectComplex(0, 0, 10, 10, 8, 8, 8, 8);
            attempt("complex NaN", function (): void { g[5].drawRoundRectComplex(0, 0, 10, 10, 1, NaN, 1, 1); });
            // g6: out-of-range and infinite coordinates saturate.
            g[6].moveTo(Infinity, -Infinity);
            g[6].lineTo(1e300, NaN);
            g[6].curveTo(-1e12, 1e12, 0.025, 0.075);
            g[6].cubicCurveTo(1, 2, 3, 4, 5, 6);
            // g7: paths.
            var commands: Vector.<int> = new <int>[1, 2, 3];
            var data: Vector.<Number> = new <Number>[0, 0, 10, 0, 10, 10, 0.5, 0.25];
            g[7].drawPath(commands, data);
            g[7].drawPath(new <int>[2], new <Number>[5, 5], "evenOdd");
            g[7].drawPath(new <int>[1, 2], new <Number>[1, 1, 2, 2], "nonZero");
            g[7].drawPath(new <int>[], data);
            g[7].drawPath(null, data);
            attempt("odd data", function (): void { g[7].drawPath(commands, new <Number>[1, 2, 3]); });
            attempt("winding", function (): void { g[7].drawPath(commands, data, "nonzero"); });
            // A command whose data runs short ends the path there.
            g[7].drawPath(new <int>[1, 2, 3, 2], new <Number>[0, 0, 1, 1, 2, 2], "nonZero");
            g[7].drawPath(new <int>[3], new <Number>[1, 1], "nonZero");
            // g8: triangles.
            var six: Vector.<Number> = new <Number>[0, 0, 10, 0, 0, 10];
            g[8].drawTriangles(six);
            g[8].drawTriangles(six, null, new <Number>[0, 0, 0, 1, 0, 0, 1, 1, 0], "positive");
            attempt("uvt of 8", function (): void { g[8].drawTriangles(six, null, new <Number>[0, 0, 0, 1, 0, 0, 1, 1]); });
            attempt("indices of 4", function (): void { g[8].drawTriangles(six, new <int>[0, 1, 2, 0]); });
            attempt("vertices of 4", function (): void { g[8].drawTriangles(new <Number>[0, 0, 1, 1]); });
            attempt("culling", function (): void { g[8].drawTriangles(six, null, null, "both"); });
            // An index past the vertices drops its triangle only.
            g[8].drawTriangles(six, new <int>[0, 1, 3, 2, 1, 0], null, "negative");
            g[8].drawTriangles(six, new <int>[0, 1, 9]);
            g[8].drawTriangles(new <Number>[]);
            // g9: endFill and clear.
            g[9].beginFill(0xFF);
            g[9].drawRect(0, 0, 1, 1);
            g[9].clear();
            g[9].endFill();
            return 10;
        }
    }
}
