// 3D nodes in a cached holder with a glow, drawn into bitmaps at another
// scale or turn than the stage's, on a 600 x 480 stage. The holder (a black
// 120 x 120 square of the turned red and magenta cards of
// DrawnTurnedCards.ql) stands at the origin in a sprite. On every frame that
// sprite is drawn scaled twice into a 240 x 240 bitmap shown at x 120, and
// turned 30 degrees (moved 60 pixels right) into one shown at (120, 240);
// at x 360 the same cards in a plain holder kept off the stage, drawn with
// the same matrices. The stage keeps showing the holder as it projects it.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var glowingOuter: Sprite = new Sprite();
        private var plainOuter: Sprite = new Sprite();
        private var drawn: Array = [];

        private function card(holder: Sprite, x: int, y: int, w: int, h: int, colour: uint): Sprite {
            var s: Sprite = new Sprite();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            holder.addChild(s);
            return s;
        }

        private function plainCards(): Sprite {
            var holder: Sprite = new Sprite();
            holder.graphics.beginFill(0x000000);
            holder.graphics.drawRect(0, 0, 120, 120);
            card(holder, 10, 20, 50, 40, 0xFF0000).rotationY = 30;
            card(holder, 70, 60, 40, 40, 0xFF00FF).rotationX = 40;
            return holder;
        }

        private function shown(source: Sprite, m: Matrix, x: int, y: int): void {
            var bits: BitmapData = new BitmapData(240, 240, false, 0x808080);
            var b: Bitmap = new Bitmap(bits);
            b.x = x;
            b.y = y;
            addChild(b);
            drawn.push([source, bits, m]);
        }

        public function Main() {
            var glowing: Sprite = plainCards();
            glowing.cacheAsBitmap = true;
            glowing.filters = [new GlowFilter(0x00FFFF, 1, 2, 2, 1, 1)];
            glowingOuter.addChild(glowing);
            addChild(glowingOuter);
            plainOuter.addChild(plainCards());
            var turned: Matrix = new Matrix();
            turned.rotate(Math.PI / 6);
            turned.translate(60, 0);
            shown(glowingOuter, new Matrix(2, 0, 0, 2, 0, 0), 120, 0);
            shown(glowingOuter, turned, 120, 240);
            shown(plainOuter, new Matrix(2, 0, 0, 2, 0, 0), 360, 0);
            shown(plainOuter, turned, 360, 240);
            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            for each (var d: Array in drawn) {
                d[1].fillRect(d[1].rect, 0x808080);
                d[1].draw(d[0], d[2]);
            }
        }
    }
}
