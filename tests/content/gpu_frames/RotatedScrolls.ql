// Scroll rectangles and opaque backgrounds under rotation, drawn into
// textures: a turned cached sprite whose scroll rectangle scrolls each
// frame (its surface holds the turned rectangle's bounds, the clip is the
// turned rectangle), the same with an opaque background, a turned cached
// sprite with an opaque background alone, a turned scrolling sprite inside
// a cached holder (its clip pushed while the holder's texture is drawn),
// and a skewed one inside a holder filtered by a colour matrix.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.filters.*;
    import vantel.geom.Matrix;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var scrollers: Array = [];
        private var step: int = 0;

        private function stripes(parent: Sprite): void {
            for (var i: int = 0; i < 4; i++) {
                var s: Shape = new Shape();
                s.graphics.beginFill(i % 2 == 0 ? 0xD02060 : 0x20A0D0);
                s.graphics.drawRect(0, 0, 24, 70);
                s.x = i * 24;
                s.y = i * 4;
                parent.addChild(s);
            }
        }

        private function scroller(parent: Sprite, x: int, y: int, turn: Number): Sprite {
            var s: Sprite = new Sprite();
            stripes(s);
            s.scrollRect = new Rectangle(6, 4, 44, 30);
            s.x = x;
            s.y = y;
            s.rotation = turn;
            parent.addChild(s);
            scrollers.push(s);
            return s;
        }

        public function Main() {
            var cached: Sprite = scroller(this, 40, 10, 30);
            cached.cacheAsBitmap = true;

            var backed: Sprite = scroller(this, 140, 10, -25);
            backed.cacheAsBitmap = true;
            backed.opaqueBackground = 0x40A060;
            // Its content starts inside the rectangle: the background shows.
            for (var i: int = 0; i < backed.numChildren; i++) {
                backed.getChildAt(i).x += 30;
                backed.getChildAt(i).y += 16;
            }

            var plain: Sprite = new Sprite();
            stripes(plain);
            plain.scaleX = plain.scaleY = 0.5;
            plain.cacheAsBitmap = true;
            plain.opaqueBackground = 0x806040;
            plain.x = 210;
            plain.y = 8;
            plain.rotation = 20;
            addChild(plain);

            var holder: Sprite = new Sprite();
            holder.cacheAsBitmap = true;
            holder.x = 10;
            holder.y = 80;
            holder.graphics.beginFill(0x404040);
            holder.graphics.drawRect(0, 0, 90, 70);
            addChild(holder);
            scroller(holder, 30, 6, 35);

            var filtered: Sprite = new Sprite();
            filtered.filters = [new ColorMatrixFilter([0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                                                       0, 0, 0, 1, 0])];
            filtered.x = 120;
            filtered.y = 84;
            addChild(filtered);
            var skewed: Sprite = scroller(filtered, 16, 10, 0);
            skewed.transform.matrix = new Matrix(1, 0.3, -0.4, 1, 24, 6);

            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            step++;
            for each (var s: Sprite in scrollers)
                s.scrollRect = new Rectangle(6 + step * 5, 4 + step * 3, 44, 30);
        }
    }
}
