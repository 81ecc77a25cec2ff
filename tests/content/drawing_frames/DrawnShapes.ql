// Shapes drawn through Graphics on a black stage for the frame check: a red
// square with a blue two-pixel line, a linear and a radial gradient square
// and a square filled with a bitmap (red with a yellow block in each 8 x 8
// tile).
package {
    import vantel.display.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private function square(g: Graphics, x: Number, y: Number, w: Number, h: Number): void {
            g.moveTo(x, y);
            g.lineTo(x + w, y);
            g.lineTo(x + w, y + h);
            g.lineTo(x, y + h);
            g.lineTo(x, y);
            g.endFill();
        }

        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 120, 110);
            var art: Shape = new Shape();
            addChild(art);
            var g: Graphics = art.graphics;
            g.lineStyle(2, 0x0000FF, 1);
            g.beginFill(0xFF0000, 1);
            square(g, 10, 10, 40, 40);
            g.lineStyle();
            var box: Matrix = new Matrix();
            box.createGradientBox(40, 40, 0, 60, 10);
            g.beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255], box);
            square(g, 60, 10, 40, 40);
            var radial: Matrix = new Matrix();
            radial.createGradientBox(40, 40, 0, 10, 60);
            g.beginGradientFill("radial", [0xFFFFFF, 0x00FF00], [1, 1], [0, 255], radial);
            square(g, 10, 60, 40, 40);
            var pixels: BitmapData = new BitmapData(8, 8, false, 0xFF0000);
            pixels.fillRect(new Rectangle(0, 0, 4, 4), 0xFFFF00);
            g.beginBitmapFill(pixels, new Matrix(1, 0, 0, 1, 60, 60));
            square(g, 60, 60, 40, 40);
        }
    }
}
