// Filtered nodes on the GPU: shapes blurred at qualities 1 to 3, a shape
// through a colour matrix (grey with a red offset), a sprite of two shapes
// blurred and then turned grey (a chain), a drop shadow, an inner glow, a
// knockout glow, a bevel, a gradient glow and a clamped 3 x 3 convolution
// (which the software grows by a ring of its edge colour, the GPU not).
package {
    import vantel.display.*;
    import vantel.filters.*;

    public class Main extends Sprite {
        private function square(x: int, y: int, colour: uint, size: int = 24): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, size, size);
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }

        public function Main() {
            square(16, 16, 0x2040C0).filters = [new BlurFilter(4, 4, 1)];
            square(72, 16, 0xC04020).filters = [new BlurFilter(8, 3, 2)];
            square(128, 16, 0x208040).filters = [new BlurFilter(12, 12, 3)];
            square(16, 80, 0x3060E0).filters = [new ColorMatrixFilter([0.3, 0.59, 0.11, 0, 60,
                                                                       0.3, 0.59, 0.11, 0, 0,
                                                                       0.3, 0.59, 0.11, 0, 0,
                                                                       0, 0, 0, 0.8, 0])];
            var pair: Sprite = new Sprite();
            pair.x = 72;
            pair.y = 80;
            pair.graphics.beginFill(0xE0C020);
            pair.graphics.drawRect(0, 0, 20, 20);
            pair.graphics.beginFill(0x8020A0);
            pair.graphics.drawRect(12, 12, 20, 20);
            pair.filters = [new BlurFilter(5, 5, 2), new ColorMatrixFilter([0.3, 0.59, 0.11, 0, 0,
                                                                            0.3, 0.59, 0.11, 0, 0,
                                                                            0.3, 0.59, 0.11, 0, 0,
                                                                            0, 0, 0, 1, 0])];
            addChild(pair);
            square(128, 80, 0xF0F0F0).filters = [new DropShadowFilter(5, 45, 0x000000, 0.8, 6, 6, 1, 2)];
            square(16, 140, 0x2040C0).filters = [new GlowFilter(0xFFE020, 1, 8, 8, 2, 2, true)];
            square(72, 140, 0xC04020).filters = [new GlowFilter(0x40FF40, 1, 10, 10, 3, 3, false, true)];
            square(128, 140, 0x808080).filters = [new BevelFilter(4, 45, 0xFFFFFF, 1, 0x000000, 1, 4, 4, 1, 2)];
            square(184, 140, 0x2060A0).filters = [new GradientGlowFilter(0, 45, [0xFFFFFF, 0xFF8000, 0x20C040],
                                                                         [0, 1, 1], [0, 128, 255], 10, 10, 1, 2,
                                                                         "outer")];
            square(184, 80, 0xA0C040).filters = [new ConvolutionFilter(3, 3, [1, 1, 1, 1, 1, 1, 1, 1, 1], 9, 0,
                                                                       true, true)];
        }
    }
}
