// Steady frames with one change between them: a grid of solid, stroked and
// gradient squares drawn the same way frame after frame, then one square
// moved, another tinted, a square added and one taken away, each change
// followed by a frame with no change. Every frame must show all of the
// stage as it now is: nothing left where a node was, nothing missing where
// it came.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var squares: Array = [];
        private var step: int = 0;

        private function square(kind: int, x: int, y: int, colour: uint): Shape {
            var s: Shape = new Shape();
            if (kind == 1) {
                var ramp: Matrix = new Matrix();
                ramp.createGradientBox(24, 24, 0, 0, 0);
                s.graphics.beginGradientFill("linear", [colour, 0xF0F0F0], [1, 1], [0, 255], ramp);
            } else {
                if (kind == 2) s.graphics.lineStyle(3, 0x202020);
                s.graphics.beginFill(colour);
            }
            s.graphics.drawRect(0, 0, 24, 24);
            s.graphics.endFill();
            s.x = x;
            s.y = y;
            return s;
        }

        public function Main() {
            for (var i: int = 0; i < 18; i++) {
                var s: Shape = square(i % 3, 8 + (i % 6) * 38, 8 + int(i / 6) * 40,
                                      0x204080 + i * 0x0A1408);
                addChild(s);
                squares.push(s);
            }
            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            step++;
            if (step == 3) {
                // Moved by whole pixels over its neighbour's place.
                squares[7].x += 20;
                squares[7].y += 6;
            } else if (step == 5) {
                squares[10].transform.colorTransform = new ColorTransform(0, 1, 1, 1, 200, 0, 0, 0);
            } else if (step == 7) {
                addChild(square(2, 100, 128, 0xC02040));
            } else if (step == 9) {
                removeChild(squares[4]);
            }
        }
    }
}
