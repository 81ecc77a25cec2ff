package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    // Line styles, solid fills and gradients: what each records.
    public class GraphicsStyleCases {
        static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what, "ok");
            } catch (e: Error) {
                trace(what, e.errorID, e.message);
            }
        }

        public static function main(g: Array, stage: Array): int {
            // g0: no line; thickness rounding ties to even and the clamp.
            g[0].lineStyle();
            g[0].lineStyle(0.5);
            g[0].lineStyle(1.5);
            g[0].lineStyle(2.5);
            g[0].lineStyle(300);
            g[0].lineStyle(-3);
            g[0].lineStyle(Infinity, 0xFF00FF, 0.5);
            // g1: caps, joints, scale modes and the miter clamp.
            g[1].lineStyle(1, 0, 1, false, "normal", "none", "miter", 0.5);
            g[1].lineStyle(1, 0, 1, true, "vertical", "square", "bevel", 10);
            g[1].lineStyle(1, 0, 1, false, "horizontal", "round", "round", 10);
            g[1].lineStyle(1, 0, 1, false, "none", "NONE", "Miter", 10);
            g[1].lineStyle(1, 0, 1, false, "normal", null, "miter", 1000);
            // g2: solid fills.
            g[2].beginFill(0xFFFFFFFF);
            g[2].beginFill(0xFF0000, NaN);
            g[2].beginFill(0x00FF00, 0.5);
            g[2].beginFill(0x123456, 2);
            g[2].beginFill(0x0000FF, -1);
            // g3: gradients that record.
            g[3].beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 0.5], [0, 255]);
            g[3].beginGradientFill("radial", [1, 2, 3], null, null, new Matrix(1, 0, 0, 2, 10.5, -3.25),
                                   "reflect", "linearRGB", 2);
            g[3].beginGradientFill("radial", [1, 2], null, null, null, "repeat", "rgb", -2);
            g[3].beginGradientFill("radial", [1, 2], null, null, null, "REPEAT", null, 0.5);
            g[3].lineGradientStyle("linear", [0x80FF0000], [NaN], [128]);
            var twenty: Array = [];
            for (var i: int = 0; i < 20; i++) twenty.push(i);
            g[3].beginGradientFill("linear", twenty, null, null);
            // g4: gradients that record nothing, and the order of the checks.
            g[4].beginGradientFill("linear", [1, 2], [1], null);
            g[4].beginGradientFill("linear", [1, 2], null, [0, 256]);
            g[4].beginGradientFill("linear", [1, 2], null, [-1, 255]);
            attempt("conic", function (): void { g[4].beginGradientFill("conic", [1, 2], [1], null); });
            attempt("null type", function (): void { g[4].beginGradientFill(null, [1, 2], [1], null); });
            attempt("null colors", function (): void { g[4].beginGradientFill("linear", null, [1], null); });
            // g5: checks before any list is made.
            attempt("type first", function (): void { g[5].beginGradientFill("conic", [1], null, null); });
            g[5].beginGradientFill("linear", [1, 2], [1], null);
            return 6;
        }
    }
}
