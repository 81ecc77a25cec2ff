// Filtered shapes on a black stage for the frame check: a white square
// blurred (BlurFilter 6, 4, quality 2), a red square with a white drop
// shadow four pixels to the right (blur 4, quality 1) and a red square
// with a white glow (blur 6, strength 2, quality 1).
package {
    import vantel.display.*;
    import vantel.filters.*;

    public class Main extends Sprite {
        private function square(x: int, y: int, colour: uint): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, 20, 20);
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }

        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 120, 110);
            square(20, 20, 0xFFFFFF).filters = [new BlurFilter(6, 4, 2)];
            square(70, 20, 0xFF0000).filters = [new DropShadowFilter(4, 0, 0xFFFFFF, 1, 4, 4, 1, 1)];
            square(20, 70, 0xFF0000).filters = [new GlowFilter(0xFFFFFF, 1, 6, 6, 2, 1)];
        }
    }
}
