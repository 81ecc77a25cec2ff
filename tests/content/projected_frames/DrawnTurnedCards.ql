// 3D nodes drawn into bitmaps, on a 480 x 480 stage. Row one: a holder at
// the origin (a black 120 x 120 square) of a red card with a green middle,
// turned 35 degrees about y and blurred, and a blue card turned -30
// degrees about x with a yellow drop shadow. On every frame it is drawn
// into a bitmap of the stage's size, whose projection centre is then the
// stage's, and that bitmap's first 120 x 120 pixels are shown at x 120:
// the same picture as the holder's. It is also drawn into a 120 x 120
// bitmap shown at x 240, projected about that bitmap's centre. Row two (y
// 120): a holder of unfiltered cards (the red card turned 30 degrees about
// y at (10, 20), a magenta one at (70, 60) turned 40 degrees about x)
// drawn into a 120 x 120 bitmap shown at x 120, and the magenta card drawn
// alone into one at x 240: without its own transform, flat at the origin.
// At x 360 the same two holders made again and kept off the stage, drawn
// into 120 x 120 bitmaps: the same pictures as those at x 240 and x 120.
// Row three (y 240): a holder of a panel turned 20 degrees about y and
// blurred, holding two turned cards (one surface with the cards projected
// into it), drawn where it stands into the bitmap of the stage's size,
// whose pixels there are shown at x 120. At x 360 a sprite holding a cached
// holder (drawn through its own surface on the stage) of the plain cards'
// two cards, each with a white glow, drawn into a 120 x 120 bitmap shown at
// x 240: the cards projected about that bitmap's centre, as the plain ones
// are. Row four (y 360): sprites holding cached holders of the plain cards,
// one with a scroll rectangle at x 0, one with a glow of its own at (240,
// 360), its last row on the stage's bottom edge (the bitmaps above and
// beside it hide its glow), each drawn into a 120 x 120 bitmap shown to its
// right: the cards projected
// about that bitmap's centre, the scrolled ones moved and clipped by the
// scroll rectangle, while the stage keeps showing the holders' surfaces.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var filtered: Sprite;
        private var plain: Sprite;
        private var stageSized: BitmapData = new BitmapData(480, 480, false, 0x808080);
        private var copied: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var own: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var plainDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var alone: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var flap: Sprite;
        private var looseFiltered: Sprite;
        private var loosePlain: Sprite;
        private var looseFilteredDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var loosePlainDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var panelHolder: Sprite;
        private var panelCopied: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var cachedOuter: Sprite = new Sprite();
        private var cachedDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var glowingOuter: Sprite = new Sprite();
        private var glowingDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);
        private var scrolledOuter: Sprite = new Sprite();
        private var scrolledDrawn: BitmapData = new BitmapData(120, 120, false, 0x808080);

        private function card(holder: Sprite, x: int, y: int, w: int, h: int, colour: uint): Sprite {
            var s: Sprite = new Sprite();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            holder.addChild(s);
            return s;
        }

        private function shown(bits: BitmapData, x: int, y: int): void {
            var b: Bitmap = new Bitmap(bits);
            b.x = x;
            b.y = y;
            addChild(b);
        }

        private function filteredCards(): Sprite {
            var holder: Sprite = new Sprite();
            holder.graphics.beginFill(0x000000);
            holder.graphics.drawRect(0, 0, 120, 120);
            var turned: Sprite = card(holder, 14, 10, 60, 44, 0xFF0000);
            turned.graphics.beginFill(0x00FF00);
            turned.graphics.drawRect(20, 12, 20, 20);
            turned.rotationY = 35;
            turned.filters = [new BlurFilter(4, 4, 2)];
            var tilted: Sprite = card(holder, 40, 66, 50, 36, 0x2060FF);
            tilted.rotationX = -30;
            tilted.filters = [new DropShadowFilter(5, 45, 0xFFFF00, 1, 4, 4, 1, 2)];
            return holder;
        }

        private function plainCards(): Sprite {
            var holder: Sprite = new Sprite();
            holder.graphics.beginFill(0x000000);
            holder.graphics.drawRect(0, 0, 120, 120);
            card(holder, 10, 20, 50, 40, 0xFF0000).rotationY = 30;
            card(holder, 70, 60, 40, 40, 0xFF00FF).rotationX = 40;
            return holder;
        }

        public function Main() {
            filtered = filteredCards();
            addChild(filtered);
            plain = plainCards();
            flap = Sprite(plain.getChildAt(1));
            plain.y = 120;
            addChild(plain);
            looseFiltered = filteredCards();
            loosePlain = plainCards();

            panelHolder = new Sprite();
            panelHolder.graphics.beginFill(0x000000);
            panelHolder.graphics.drawRect(0, 0, 120, 120);
            var panel: Sprite = new Sprite();
            panel.x = 20;
            panel.y = 20;
            panelHolder.addChild(panel);
            card(panel, 0, 6, 36, 30, 0xFF0000).rotationX = 30;
            card(panel, 44, 30, 30, 30, 0x00FF00).rotationY = -40;
            panel.rotationY = 20;
            panel.filters = [new BlurFilter(6, 6, 1)];
            panelHolder.y = 240;
            addChild(panelHolder);

            var cached: Sprite = plainCards();
            for (var i: int = 0; i < cached.numChildren; i++)
                cached.getChildAt(i).filters = [new GlowFilter(0xFFFFFF, 1, 4, 4, 2, 1)];
            cached.cacheAsBitmap = true;
            cachedOuter.addChild(cached);
            cachedOuter.x = 360;
            cachedOuter.y = 240;
            addChild(cachedOuter);

            var glowing: Sprite = plainCards();
            glowing.cacheAsBitmap = true;
            glowing.filters = [new GlowFilter(0x00FFFF, 1, 2, 2, 1, 1)];
            glowingOuter.addChild(glowing);
            glowingOuter.x = 240;
            glowingOuter.y = 360;
            addChild(glowingOuter);
            var scrolled: Sprite = plainCards();
            scrolled.cacheAsBitmap = true;
            scrolled.scrollRect = new Rectangle(6, 4, 100, 104);
            scrolledOuter.addChild(scrolled);
            scrolledOuter.y = 360;
            addChild(scrolledOuter);

            shown(copied, 120, 0);
            shown(own, 240, 0);
            shown(plainDrawn, 120, 120);
            shown(alone, 240, 120);
            shown(looseFilteredDrawn, 360, 0);
            shown(loosePlainDrawn, 360, 120);
            shown(panelCopied, 120, 240);
            shown(cachedDrawn, 240, 240);
            shown(scrolledDrawn, 120, 360);
            shown(glowingDrawn, 360, 360);
            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            stageSized.draw(filtered);
            copied.copyPixels(stageSized, new Rectangle(0, 0, 120, 120), new Point(0, 0));
            own.draw(filtered);
            plainDrawn.draw(plain);
            alone.draw(flap);
            looseFilteredDrawn.draw(looseFiltered);
            loosePlainDrawn.draw(loosePlain);
            stageSized.fillRect(stageSized.rect, 0x808080);
            stageSized.draw(panelHolder, new Matrix(1, 0, 0, 1, 0, 240));
            panelCopied.copyPixels(stageSized, new Rectangle(0, 240, 120, 120), new Point(0, 0));
            cachedDrawn.draw(cachedOuter);
            glowingDrawn.draw(glowingOuter);
            scrolledDrawn.draw(scrolledOuter);
        }
    }
}
