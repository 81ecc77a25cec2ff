// A blurred panel of turned cards (a 3D container, as in PanelBlurred.ql)
// in a black 120 x 120 holder the stage shows at (0, 240), drawn on every
// frame scaled twice into a 240 x 240 bitmap shown at the origin; beside it
// at x 240 the same panel without its blur, in a holder kept off the
// stage, drawn alike. Blurred flat by 8 x 8 in the bitmap, the first is the
// box passes over the second.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var blurred: Sprite;
        private var plain: Sprite;
        private var blurredDrawn: BitmapData = new BitmapData(240, 240, false, 0x808080);
        private var plainDrawn: BitmapData = new BitmapData(240, 240, false, 0x808080);

        private function card(holder: Sprite, x: int, y: int, w: int, h: int, colour: uint): Sprite {
            var s: Sprite = new Sprite();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            holder.addChild(s);
            return s;
        }

        private function panelHolder(blur: Boolean): Sprite {
            var holder: Sprite = new Sprite();
            holder.graphics.beginFill(0x000000);
            holder.graphics.drawRect(0, 0, 120, 120);
            var panel: Sprite = new Sprite();
            panel.x = 20;
            panel.y = 20;
            holder.addChild(panel);
            card(panel, 0, 6, 36, 30, 0xFF0000).rotationX = 30;
            card(panel, 44, 30, 30, 30, 0x00FF00).rotationY = -40;
            panel.rotationY = 20;
            if (blur) panel.filters = [new BlurFilter(8, 8, 1)];
            return holder;
        }

        public function Main() {
            blurred = panelHolder(true);
            blurred.y = 240;
            addChild(blurred);
            plain = panelHolder(false);
            var b: Bitmap = new Bitmap(blurredDrawn);
            addChild(b);
            var p: Bitmap = new Bitmap(plainDrawn);
            p.x = 240;
            addChild(p);
            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            blurredDrawn.draw(blurred, new Matrix(2, 0, 0, 2, 0, 0));
            plainDrawn.draw(plain, new Matrix(2, 0, 0, 2, 0, 0));
        }
    }
}
