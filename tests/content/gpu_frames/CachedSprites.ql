// Sprites drawn through their own cached surfaces: a cached sprite whose
// child moves each frame (only what it covered is drawn again), the same
// over an opaque background, an opaque background alone, a scroll
// rectangle that scrolls each frame, a cached sprite masked by a cached
// mask, a cached sprite faded to half, a cached sprite inside a blurred
// one, and a blurred sprite multiplied over what lies beneath it.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var mover: Shape;
        private var scroller: Sprite;
        private var step: int = 0;

        private function box(parent: Sprite, x: int, y: int, w: int, h: int, colour: uint): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            parent.addChild(s);
            return s;
        }

        private function sprite(x: int, y: int): Sprite {
            var s: Sprite = new Sprite();
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }

        public function Main() {
            var cached: Sprite = sprite(8, 8);
            cached.cacheAsBitmap = true;
            box(cached, 0, 0, 40, 30, 0x2040C0);
            mover = box(cached, 4, 4, 12, 12, 0xE0C020);

            var backed: Sprite = sprite(60, 8);
            backed.cacheAsBitmap = true;
            backed.opaqueBackground = 0x40A060;
            box(backed, 6, 6, 20, 16, 0xC04020);
            box(backed, 20, 14, 20, 16, 0x8020A0);

            var plain: Sprite = sprite(112, 8);
            plain.opaqueBackground = 0x806040;
            box(plain, 4, 4, 24, 20, 0x20C0C0);

            scroller = sprite(164, 8);
            for (var i: int = 0; i < 6; i++)
                box(scroller, i * 10, i * 6, 14, 14, i % 2 == 0 ? 0xD02060 : 0x2060D0);
            scroller.scrollRect = new Rectangle(4, 2, 40, 32);

            var masked: Sprite = sprite(8, 60);
            masked.cacheAsBitmap = true;
            box(masked, 0, 0, 44, 36, 0xA0C040);
            box(masked, 10, 10, 24, 16, 0x204080);
            var mask: Sprite = sprite(14, 66);
            mask.cacheAsBitmap = true;
            box(mask, 0, 0, 30, 22, 0x000000);
            masked.mask = mask;

            var faded: Sprite = sprite(60, 60);
            faded.cacheAsBitmap = true;
            faded.alpha = 0.5;
            box(faded, 0, 0, 40, 30, 0x2040C0);
            box(faded, 10, 8, 24, 20, 0xF0F0F0);

            var blurred: Sprite = sprite(120, 64);
            blurred.filters = [new BlurFilter(4, 4, 2)];
            var inner: Sprite = new Sprite();
            inner.cacheAsBitmap = true;
            inner.x = 4;
            inner.y = 4;
            blurred.addChild(inner);
            box(inner, 0, 0, 28, 20, 0xC02080);

            box(this, 168, 60, 56, 44, 0xF0E040);
            var multiplied: Sprite = sprite(176, 68);
            multiplied.filters = [new BlurFilter(3, 3, 1)];
            multiplied.blendMode = BlendMode.MULTIPLY;
            box(multiplied, 0, 0, 40, 28, 0x4080C0);

            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            step++;
            mover.x = 4 + step * 6;
            scroller.scrollRect = new Rectangle(4 + step * 5, 2 + step * 3, 40, 32);
        }
    }
}
