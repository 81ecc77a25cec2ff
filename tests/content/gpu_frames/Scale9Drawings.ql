// Script drawings under scale-9 grids: a sprite's own stroked rounded
// rectangle with a gradient across it and a child shape's disc in its
// corner, the sprite stretched, squeezed (its margins shrunk in proportion)
// and at scale 1.
package {
    import vantel.display.*;
    import vantel.geom.Matrix;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private function panel(x: Number, y: Number, sx: Number, sy: Number): void {
            var s: Sprite = new Sprite();
            s.graphics.lineStyle(3, 0x202020);
            s.graphics.beginFill(0x3070C0);
            s.graphics.drawRoundRect(0, 0, 100, 60, 30, 30);
            s.graphics.endFill();
            s.graphics.lineStyle();
            var ramp: Matrix = new Matrix();
            ramp.createGradientBox(80, 40, 0, 10, 10);
            s.graphics.beginGradientFill("linear", [0xF0D020, 0xC02040], [1, 1], [0, 255], ramp);
            s.graphics.drawRect(10, 10, 80, 40);
            s.graphics.endFill();
            var disc: Shape = new Shape();
            disc.graphics.beginFill(0xFFFFFF);
            disc.graphics.drawCircle(14, 14, 5);
            disc.graphics.endFill();
            s.addChild(disc);
            s.scale9Grid = new Rectangle(20, 20, 60, 20);
            s.x = x;
            s.y = y;
            s.scaleX = sx;
            s.scaleY = sy;
            addChild(s);
        }

        public function Main() {
            panel(10, 10, 2.2, 1.6);
            panel(250, 10, 0.3, 0.5);
            panel(230, 60, 0.7, 0.8);
            panel(10, 130, 1, 1);
        }
    }
}
