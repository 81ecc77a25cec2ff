// Placed shapes moved, scaled, rotated and faded: squares drawn about
// their own origins and placed on the stage through their display
// properties, as the frame check draws them with cairo.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            place(square(0xFF0000, 0, 0, 20, 20), 10, 10, 1, 1, 0, 1);
            place(square(0x0000FF, 0, 0, 10, 10), 40, 10, 2, 1.5, 0, 1);
            place(square(0x00AA00, -10, -10, 20, 20), 85, 25, 1, 1, 30, 1);
            place(square(0x000000, 0, 0, 30, 20), 10, 45, 1, 1, 0, 0.5);
            place(square(0xFF8000, -10, -5, 20, 10), 75, 62, 1.5, 2, -20, 0.75);
            trace("placed " + numChildren);
        }

        private function square(color: uint, x: Number, y: Number, w: Number, h: Number): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(color);
            s.graphics.drawRect(x, y, w, h);
            s.graphics.endFill();
            return s;
        }

        private function place(s: Shape, x: Number, y: Number, sx: Number, sy: Number, rotation: Number,
                               alpha: Number): void {
            s.x = x;
            s.y = y;
            s.scaleX = sx;
            s.scaleY = sy;
            s.rotation = rotation;
            s.alpha = alpha;
            addChild(s);
        }
    }
}
