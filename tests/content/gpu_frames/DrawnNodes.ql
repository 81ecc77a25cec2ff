// Nodes drawn into bitmaps beside themselves: each row holds a node on the
// left and, 120 pixels to its right, a bitmap the node is drawn into on
// every frame, so from the second frame on both halves of a row show the
// same picture. A cached sprite whose child moves, a sprite masked by a
// sibling (their holder drawn), a sprite masked by its own child, a holder
// of a faded sprite under a drop shadow, one of a sprite tinted by a
// colour matrix that then glows, a cached sprite with an opaque
// background, and a holder of a cached sprite with an opaque background
// and a scroll rectangle that moves on every frame. (A drawn node's own
// filters are not drawn, as
// its own matrix is not: each filtered sprite is drawn through its holder.)
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var mover: Shape;
        private var scrolled: Sprite;
        private var rows: Array = [];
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

        private function row(node: Sprite, y: int): void {
            // Off the stage's origin, where a surface laid out for the stage
            // would miss the bitmap.
            y += 4;
            node.y = y;
            addChild(node);
            var bits: BitmapData = new BitmapData(104, 38, true, 0);
            var shown: Bitmap = new Bitmap(bits);
            shown.x = 120;
            shown.y = y;
            addChild(shown);
            rows.push([node, bits]);
        }

        public function Main() {
            var cached: Sprite = new Sprite();
            cached.cacheAsBitmap = true;
            box(cached, 8, 4, 60, 30, 0x2040C0);
            mover = box(cached, 12, 8, 12, 12, 0xE0C020);
            row(cached, 0);

            var holder: Sprite = new Sprite();
            var content: Sprite = new Sprite();
            box(content, 8, 4, 60, 30, 0xA0C040);
            box(content, 20, 10, 60, 16, 0x204080);
            holder.addChild(content);
            var cover: Shape = box(holder, 16, 8, 40, 20, 0x000000);
            content.mask = cover;
            row(holder, 40);

            var own: Sprite = new Sprite();
            box(own, 8, 4, 80, 30, 0xC04020);
            var ownMask: Shape = new Shape();
            ownMask.graphics.beginFill(0);
            ownMask.graphics.drawCircle(40, 19, 14);
            own.addChild(ownMask);
            own.mask = ownMask;
            row(own, 80);

            var shadowHolder: Sprite = new Sprite();
            var shadowed: Sprite = new Sprite();
            box(shadowed, 8, 4, 50, 24, 0x40A0E0);
            shadowed.filters = [new DropShadowFilter(4, 45, 0x000000, 1, 4, 4, 1, 2)];
            shadowed.alpha = 0.75;
            shadowHolder.addChild(shadowed);
            row(shadowHolder, 120);

            var parent: Sprite = new Sprite();
            var tinted: Sprite = new Sprite();
            box(tinted, 12, 8, 40, 20, 0x808040);
            tinted.filters = [new ColorMatrixFilter([0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                                                     0, 0, 0, 1, 0]),
                              new GlowFilter(0xFF2020, 1, 6, 6, 2, 2)];
            parent.addChild(tinted);
            row(parent, 160);

            var backed: Sprite = new Sprite();
            backed.cacheAsBitmap = true;
            backed.opaqueBackground = 0x40A060;
            box(backed, 12, 6, 40, 20, 0xC04020);
            box(backed, 40, 14, 30, 16, 0x8020A0);
            row(backed, 200);

            var scrollHolder: Sprite = new Sprite();
            scrolled = new Sprite();
            scrolled.cacheAsBitmap = true;
            scrolled.opaqueBackground = 0x2060A0;
            box(scrolled, 4, 2, 60, 20, 0xE08020);
            box(scrolled, 30, 12, 50, 24, 0x40C060);
            scrolled.scrollRect = new Rectangle(6, 4, 80, 28);
            scrollHolder.addChild(scrolled);
            row(scrollHolder, 240);

            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            step++;
            mover.x = 12 + step * 10;
            scrolled.scrollRect = new Rectangle(6 + step * 3, 4 - step, 80, 28);
            for each (var r: Array in rows) {
                r[1].fillRect(r[1].rect, 0);
                r[1].draw(r[0]);
            }
        }
    }
}
