// Filters on display objects and bitmaps: the display object keeps copies
// of the records (changing a filter afterwards changes nothing, every read
// makes new objects of the right classes), a non-filter element stops the
// assignment with the filters before it kept, shader filters cannot run;
// applyFilter and generateFilterRect check their bitmaps, and a filter that
// cannot draw into the bitmap raises 2077.
package {
    import vantel.display.*;
    import vantel.filters.*;
    import vantel.geom.Point;
    import vantel.utils.ByteArray;
    import vantel.geom.Rectangle;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + " ok");
            } catch (e: Error) {
                trace(label + " " + e.errorID);
            }
        }

        private function names(list: Array): String {
            var out: Array = [];
            for each (var f: Object in list) out.push(getQualifiedClassName(f));
            return out.join(" ");
        }

        public function Main() {
            var s: Shape = new Shape();
            s.graphics.beginFill(0x3366CC);
            s.graphics.drawRect(0, 0, 20, 20);
            addChild(s);
            trace("none " + s.filters.length + " cache " + s.cacheAsBitmap);

            var blur: BlurFilter = new BlurFilter(5, 6, 2);
            s.filters = [blur];
            blur.blurX = 30;
            var read: Array = s.filters;
            trace("stored blur " + read[0].blurX + " " + read[0].blurY + " " + read[0].quality + " same " +
                  (read[0] == blur) + " new each read " + (s.filters[0] != read[0]) + " cache " + s.cacheAsBitmap);

            var conv: ConvolutionFilter = new ConvolutionFilter(3, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9], 9, 1, false);
            var map: BitmapData = new BitmapData(3, 3, false, 0x804020);
            var all: Array = [
                new DropShadowFilter(6, 30, 0x112233, 0.5), new GlowFilter(0x00FF00, 0.25), new BevelFilter(),
                new GradientGlowFilter(4, 45, [1, 2], [1, 0.5], [0, 255]),
                new GradientBevelFilter(2, 90, [3, 4, 5], [1, 1, 1], [0, 100, 200], 7, 7, 2, 3, "outer"),
                conv, new ColorMatrixFilter([0.5, 0, 0, 0, 10]),
                new DisplacementMapFilter(map, new Point(2, 3), 1, 2, 4, 5, "clamp", 0xFF0000, 0.5)
            ];
            s.filters = all;
            read = s.filters;
            trace("classes " + names(read));
            trace("shadow " + read[0].distance + " " + read[0].angle + " " + read[0].color + " " + read[0].alpha);
            trace("glow " + read[1].color + " " + read[1].alpha);
            trace("gradient glow " + read[3].colors + " " + read[3].alphas + " " + read[3].ratios + " " + read[3].type);
            trace("gradient bevel " + read[4].colors + " " + read[4].ratios + " " + read[4].type + " " +
                  read[4].strength + " " + read[4].blurX);
            trace("convolution " + read[5].matrixX + " " + read[5].matrixY + " " + read[5].matrix + " " +
                  read[5].divisor + " " + read[5].bias + " " + read[5].preserveAlpha);
            trace("colour matrix " + read[6].matrix.slice(0, 6));
            trace("displacement " + read[7].mapPoint + " " + read[7].componentX + " " + read[7].componentY + " " +
                  read[7].scaleX + " " + read[7].mode + " " + read[7].color + " " + read[7].alpha + " " +
                  read[7].mapBitmap.getPixel(1, 1));

            attempt("third element 5", function (): void {
                s.filters = [new BlurFilter(), new GlowFilter(), 5];
            });
            trace("kept " + names(s.filters));
            attempt("shader filter", function (): void { s.filters = [new BlurFilter(), new ShaderFilter()]; });
            trace("kept " + names(s.filters));
            s.filters = null;
            trace("cleared " + s.filters.length + " cache " + s.cacheAsBitmap);
            s.filters = [];
            trace("empty " + s.filters.length);

            var dest: BitmapData = new BitmapData(20, 20, true, 0);
            var src: BitmapData = new BitmapData(10, 10, true, 0xFFFF0000);
            var r: Rectangle = dest.generateFilterRect(new Rectangle(5, 5, 10, 10), new BlurFilter(4, 4, 1));
            trace("blur rect " + r);
            r = dest.generateFilterRect(new Rectangle(-5, 0, 40, 10), new GlowFilter());
            trace("glow rect clipped first " + r);
            var sf: ShaderFilter = new ShaderFilter();
            sf.leftExtension = 2;
            sf.bottomExtension = 3;
            trace("shader rect " + dest.generateFilterRect(new Rectangle(4, 4, 2, 2), sf));
            dest.applyFilter(src, src.rect, new Point(5, 5), new BlurFilter(2, 2, 1));
            trace("applied " + dest.getPixel32(10, 10).toString(16) + " " + dest.getPixel32(4, 4).toString(16) + " " +
                  dest.getPixel32(3, 3).toString(16));
            // A NaN amount is kept on the filter and blurs as 0: a plain copy.
            var copyDest: BitmapData = new BitmapData(20, 20, true, 0);
            var nanBlur: BlurFilter = new BlurFilter(NaN, NaN, 3);
            copyDest.applyFilter(src, src.rect, new Point(5, 5), nanBlur);
            trace("nan blur " + nanBlur.blurX + " rect " + copyDest.generateFilterRect(src.rect, nanBlur) + " " +
                  copyDest.getPixel32(5, 5).toString(16) + " " + copyDest.getPixel32(4, 4).toString(16) + " " +
                  copyDest.getPixel32(14, 14).toString(16) + " " + copyDest.getPixel32(15, 15).toString(16));
            // The shadow filters draw only into transparent bitmaps.
            var opaque: BitmapData = new BitmapData(20, 20, false, 0);
            attempt("shadow into opaque", function (): void {
                opaque.applyFilter(src, src.rect, new Point(), new DropShadowFilter());
            });
            attempt("blur into opaque", function (): void {
                opaque.applyFilter(src, src.rect, new Point(), new BlurFilter());
            });
            attempt("apply shader", function (): void { dest.applyFilter(src, src.rect, new Point(), sf); });
            // A shader with data gives no program: the filter cannot run.
            sf.shader = new Shader(new ByteArray());
            attempt("apply shader with data", function (): void { dest.applyFilter(src, src.rect, new Point(), sf); });
            attempt("shader filter with data", function (): void { s.filters = [new ShaderFilter(sf.shader)]; });
            attempt("apply null filter", function (): void { dest.applyFilter(src, src.rect, new Point(), null); });
            var gone: BitmapData = new BitmapData(4, 4);
            gone.dispose();
            attempt("apply disposed source", function (): void {
                dest.applyFilter(gone, src.rect, new Point(), new BlurFilter());
            });
            attempt("apply into disposed", function (): void {
                gone.applyFilter(src, src.rect, new Point(), new BlurFilter());
            });
            attempt("rect of disposed", function (): void {
                gone.generateFilterRect(src.rect, new BlurFilter());
            });
        }
    }
}
