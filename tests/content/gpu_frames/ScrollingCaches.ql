// Cached sprites whose scroll rectangles move by whole pixels each frame:
// their surfaces' pixels move and only the strip that comes into view is
// drawn again. One scrolls right and down over shapes, one left and up
// over an opaque background with a curve and a gradient, one only across.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.geom.Matrix;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var scrollers: Array = [];
        private var step: int = 0;

        // A child shape of the scroller: the scroll moves it with the
        // surface's pixels rather than drawing it again.
        private function part(parent: Sprite): Graphics {
            var s: Shape = new Shape();
            parent.addChild(s);
            return s.graphics;
        }

        private function scroller(x: int, y: int): Sprite {
            var s: Sprite = new Sprite();
            s.x = x;
            s.y = y;
            s.cacheAsBitmap = true;
            addChild(s);
            scrollers.push(s);
            return s;
        }

        public function Main() {
            var a: Sprite = scroller(8, 8);
            for (var i: int = 0; i < 8; i++) {
                var g: Graphics = part(a);
                g.beginFill(i % 2 == 0 ? 0xD02060 : 0x2060D0);
                g.drawRect(i * 9, i * 6, 14, 14);
                g.endFill();
            }
            a.scrollRect = new Rectangle(4, 2, 48, 36);

            var b: Sprite = scroller(70, 8);
            b.opaqueBackground = 0x40A060;
            var m: Matrix = new Matrix();
            m.createGradientBox(90, 60, 0.5, 0, 0);
            var disc: Graphics = part(b);
            disc.beginGradientFill(GradientType.LINEAR, [0xFFC020, 0x2020A0], [1, 1], [0, 255], m);
            disc.drawCircle(45, 30, 28);
            disc.endFill();
            var line: Graphics = part(b);
            line.lineStyle(3, 0x802020);
            line.curveTo(60, 10, 90, 60);
            b.scrollRect = new Rectangle(30, 20, 48, 36);

            var c: Sprite = scroller(132, 8);
            for (var j: int = 0; j < 10; j++) {
                var bar: Graphics = part(c);
                bar.beginFill(0x101010 * (j + 3));
                bar.drawRect(j * 8, 0, 6, 36);
                bar.endFill();
            }
            c.scrollRect = new Rectangle(0, 0, 48, 36);

            addEventListener(Event.ENTER_FRAME, advance);
        }

        private function advance(e: Event): void {
            step++;
            scrollers[0].scrollRect = new Rectangle(4 + step * 3, 2 + step * 2, 48, 36);
            scrollers[1].scrollRect = new Rectangle(30 - step * 4, 20 - step * 3, 48, 36);
            scrollers[2].scrollRect = new Rectangle(step * 5, 0, 48, 36);
        }
    }
}
