// Nodes drawn into bitmaps at another scale or turn than the stage's. Each
// row (120 high) holds at x 0 a holder the stage shows scaled or turned,
// at x 120 a 120 x 120 bitmap into which a twin of it is drawn on every
// frame with the first holder's matrix (its place taken from the row), and
// at x 240 the twin itself as the stage shows it, unscaled, with above it
// a third holder that is never drawn. The holders hold a glowing sprite
// (rows one and two: scaled twice, turned 30 degrees) or a cached sprite
// with a scroll rectangle (rows three and four: scaled twice, turned 30
// degrees), and in row five a glowing sprite holding a cached one, scaled
// twice; so both halves of a row show the same picture, and the twin the
// never drawn holder's.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var rows: Array = [];

        private function box(parent: Sprite, x: int, y: int, w: int, h: int, colour: uint): void {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            parent.addChild(s);
        }

        private function glowing(): Sprite {
            var holder: Sprite = new Sprite();
            var lit: Sprite = new Sprite();
            box(lit, 0, 0, 30, 16, 0x2040C0);
            box(lit, 10, 6, 12, 12, 0xE0C020);
            lit.x = 8;
            lit.y = 8;
            lit.filters = [new GlowFilter(0xFF2020, 1, 6, 6, 2, 2)];
            holder.addChild(lit);
            return holder;
        }

        private function glowingCached(): Sprite {
            var holder: Sprite = glowing();
            var inner: Sprite = new Sprite();
            inner.cacheAsBitmap = true;
            box(inner, 0, 0, 10, 8, 0x20C040);
            box(inner, 4, 4, 10, 8, 0xC02080);
            inner.x = 14;
            inner.y = 2;
            Sprite(holder.getChildAt(0)).addChild(inner);
            return holder;
        }

        private function scrolled(): Sprite {
            var holder: Sprite = new Sprite();
            var inner: Sprite = new Sprite();
            inner.cacheAsBitmap = true;
            inner.opaqueBackground = 0x40A060;
            box(inner, 2, 2, 30, 14, 0xE08020);
            box(inner, 16, 10, 24, 16, 0x8020A0);
            inner.scrollRect = new Rectangle(4, 3, 32, 20);
            inner.x = 6;
            inner.y = 6;
            holder.addChild(inner);
            return holder;
        }

        private function row(make: Function, index: int, scale: Number, turn: Number, x: int, y: int): void {
            var top: int = index * 120;
            var shown: Sprite = make();
            shown.scaleX = shown.scaleY = scale;
            shown.rotation = turn;
            shown.x = x;
            shown.y = top + y;
            addChild(shown);
            var bits: BitmapData = new BitmapData(120, 120, false, 0x336699);
            var b: Bitmap = new Bitmap(bits);
            b.x = 120;
            b.y = top;
            addChild(b);
            var kept: Sprite = make();
            kept.x = 240;
            kept.y = top;
            addChild(kept);
            var twin: Sprite = make();
            twin.x = 240;
            twin.y = top + 60;
            addChild(twin);
            var m: Matrix = shown.transform.matrix;
            m.tx = x;
            m.ty = y;
            rows.push([twin, bits, m]);
        }

        public function Main() {
            row(glowing, 0, 2, 0, 0, 0);
            row(glowing, 1, 1, 30, 40, 10);
            row(scrolled, 2, 2, 0, 0, 0);
            row(scrolled, 3, 1, 30, 40, 10);
            row(glowingCached, 4, 2, 0, 0, 0);
            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            for each (var r: Array in rows) {
                r[1].fillRect(r[1].rect, 0x336699);
                r[1].draw(r[0], r[2]);
            }
        }
    }
}
