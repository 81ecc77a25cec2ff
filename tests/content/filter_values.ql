// The filter classes from script: their defaults, the clamps and
// conversions of their properties, the gradient arrays, the matrices, the
// displacement map's and shader filter's checks, and clone.
package {
    import vantel.display.*;
    import vantel.filters.*;
    import vantel.geom.Point;
    import vantel.utils.ByteArray;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + " ok");
            } catch (e: Error) {
                trace(label + " " + e.errorID);
            }
        }

        public function Main() {
            attempt("new BitmapFilter", function (): void { new BitmapFilter(); });
            attempt("new BlurFilter", function (): void { new BlurFilter(); });

            // Shared conversions: each row sets one property and reads it back.
            var shadow: DropShadowFilter = new DropShadowFilter();
            var rows: Array = [
                ["alpha", 0.5], ["alpha", 1.5], ["alpha", NaN], ["alpha", -1],
                ["strength", 1.5], ["strength", 300], ["strength", -1],
                ["angle", 405], ["angle", -90],
                ["blurX", -3], ["blurX", 1000], ["blurX", NaN], ["blurY", 12.5],
                ["quality", 20], ["quality", -1],
                ["distance", -7.25], ["color", 0xAB123456]
            ];
            for each (var row: Array in rows) {
                shadow[row[0]] = row[1];
                trace("shadow " + row[0] + " " + row[1] + " -> " + shadow[row[0]]);
            }
            shadow.color = 0x102030;
            shadow.alpha = 0.2;
            trace("colour keeps alpha " + shadow.color + " " + shadow.alpha);
            shadow.hideObject = true;
            trace("hideObject " + shadow.hideObject + " inner " + shadow.inner);

            var glow: GlowFilter = new GlowFilter();
            trace("glow " + glow.color + " " + glow.alpha + " " + glow.blurX + " " + glow.blurY + " " +
                  glow.strength + " " + glow.quality + " " + glow.inner + " " + glow.knockout);
            var bevel: BevelFilter = new BevelFilter();
            trace("bevel " + bevel.distance + " " + bevel.angle + " " + bevel.highlightColor + " " +
                  bevel.highlightAlpha + " " + bevel.shadowColor + " " + bevel.shadowAlpha + " " + bevel.type);
            for each (var type: String in ["outer", "full", "FULL", "inner", null]) {
                attempt("bevel type " + type, function (): void {
                    bevel.type = type;
                    trace("  reads " + bevel.type);
                });
            }
            trace("gradient glow type " + new GradientGlowFilter().type);

            // Gradient arrays: count grows only through colors.
            var g: GradientBevelFilter = new GradientBevelFilter();
            var twenty: Array = [];
            for (var i: int = 0; i < 20; i++) twenty.push(i);
            g.colors = twenty;
            trace("20 colours " + g.colors.length + " alphas " + g.alphas.length);
            g.ratios = [10, 20, 30];
            trace("3 ratios " + g.colors.length + " " + g.ratios);
            g.colors = [0xFF112233, 2, 3, 4, 5];
            trace("5 colours " + g.colors.length + " first " + g.colors[0] + " ratios " + g.ratios);
            trace("alphas never set " + g.alphas);
            g.alphas = [0.5];
            trace("one alpha " + g.alphas);
            g.ratios = [-5, 300];
            trace("ratios clamped " + g.ratios + " count " + g.colors.length);
            var g2: GradientBevelFilter = new GradientBevelFilter(4, 45, [1, 2, 3], [1], [0, 128]);
            trace("constructed " + g2.colors.length + " " + g2.alphas);
            attempt("colors null", function (): void { g.colors = null; });

            // Colour matrix and convolution.
            var cm: ColorMatrixFilter = new ColorMatrixFilter();
            trace("identity " + cm.matrix);
            cm.matrix = [0.3, 2, 3, 4];
            trace("four values " + cm.matrix.length + " " + cm.matrix);
            attempt("matrix null", function (): void { cm.matrix = null; });

            var conv: ConvolutionFilter = new ConvolutionFilter();
            trace("convolution " + conv.matrix.length + " " + conv.divisor + " " + conv.bias + " " +
                  conv.preserveAlpha + " " + conv.clamp + " " + conv.color + " " + conv.alpha);
            conv.matrixX = 3;
            conv.matrixY = 3;
            conv.matrix = [1, 2];
            trace("3x3 from two " + conv.matrix);
            conv.matrixX = 2;
            trace("shrunk " + conv.matrixX + " " + conv.matrix.length);
            for each (var size: Number in [20, 2.9, -1]) {
                conv.matrixX = size;
                trace("matrixX " + size + " -> " + conv.matrixX);
            }
            conv.divisor = 0;
            trace("divisor " + conv.divisor);

            // Displacement map.
            var map: BitmapData = new BitmapData(4, 4, false, 0x808080);
            var d: DisplacementMapFilter = new DisplacementMapFilter(map, new Point(1.7, -1.7));
            trace("map point " + d.mapPoint.x + " " + d.mapPoint.y + " mode " + d.mode);
            trace("map twice " + (d.mapBitmap != d.mapBitmap) + " " + d.mapBitmap.getPixel(0, 0));
            for each (var scale: Number in [100000, -100000, 2.5]) {
                d.scaleX = scale;
                trace("scaleX " + scale + " -> " + d.scaleX);
            }
            for each (var mode: String in ["WRAP", "clamp", "color", null]) {
                attempt("mode " + mode, function (): void {
                    d.mode = mode;
                    trace("  reads " + d.mode);
                });
            }
            attempt("construct mode", function (): void { new DisplacementMapFilter(null, null, 0, 0, 0, 0, "x"); });
            var gone: BitmapData = new BitmapData(2, 2);
            gone.dispose();
            attempt("disposed map", function (): void { d.mapBitmap = gone; });
            attempt("null map", function (): void { d.mapBitmap = null; });

            // Shader filter.
            var sf: ShaderFilter = new ShaderFilter();
            trace("shader " + sf.shader + " clone " + sf.clone());
            sf.leftExtension = 5;
            trace("left " + sf.leftExtension + " right " + sf.rightExtension);
            attempt("left -1", function (): void { sf.leftExtension = -1; });
            trace("left kept " + sf.leftExtension);
            attempt("shader null", function (): void { sf.shader = null; });
            attempt("shader object", function (): void { sf.shader = new Shader(); });
            attempt("shader with data", function (): void { sf.shader = new Shader(new ByteArray()); });
            trace("shader kept " + (sf.shader != null) + " " + (sf.shader.data != null));

            // clone and the constant classes.
            var blur: BlurFilter = new BlurFilter(2, 3, 2);
            var copy: BlurFilter = blur.clone() as BlurFilter;
            trace("blur clone " + (copy != blur) + " " + copy.blurX + " " + copy.blurY + " " + copy.quality);
            var gc: GradientGlowFilter = new GradientGlowFilter(4, 45, [1, 2], [0.5, 1], [0, 255]).clone() as GradientGlowFilter;
            trace("gradient clone " + gc.colors + " " + gc.alphas + " " + gc.ratios);
            trace("constants " + BitmapFilterQuality.HIGH + " " + BitmapFilterType.FULL + " " +
                  DisplacementMapFilterMode.COLOR);
        }
    }
}
