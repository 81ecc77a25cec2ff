// Blend groups with what else a subtree may hold: a multiply group under a
// circular mask, a screen group holding a masked child and a blurred one,
// and a turned difference group over a translucent square.
package {
    import vantel.display.*;
    import vantel.filters.*;
    public class Main extends Sprite {
        private function square(parent: Sprite, x: int, y: int, w: int, h: int, colour: uint, alpha: Number): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour, alpha);
            s.graphics.drawRect(0, 0, w, h);
            s.graphics.endFill();
            s.x = x; s.y = y;
            parent.addChild(s);
            return s;
        }
        public function Main() {
            square(this, 0, 0, 200, 120, 0xE0C040, 1);
            var holder: Sprite = new Sprite();
            addChild(holder);
            var g: Sprite = new Sprite();
            square(g, 10, 10, 60, 40, 0x2040C0, 1);
            square(g, 30, 20, 60, 40, 0xC03080, 0.75);
            g.blendMode = "multiply";
            holder.addChild(g);
            var m: Shape = new Shape();
            m.graphics.beginFill(0);
            m.graphics.drawCircle(50, 40, 30);
            m.graphics.endFill();
            addChild(m);
            holder.mask = m;
            var g2: Sprite = new Sprite();
            g2.x = 100;
            var inner: Sprite = new Sprite();
            g2.addChild(inner);
            square(inner, 0, 10, 80, 50, 0x30A060, 1);
            var m2: Shape = new Shape();
            m2.graphics.beginFill(0);
            m2.graphics.drawCircle(40, 35, 25);
            m2.graphics.endFill();
            g2.addChild(m2);
            inner.mask = m2;
            var blurred: Shape = square(g2, 20, 70, 50, 30, 0x8040C0, 1);
            blurred.filters = [new BlurFilter(6, 6, 2)];
            g2.blendMode = "screen";
            addChild(g2);
            var g3: Sprite = new Sprite();
            square(g3, 0, 0, 40, 30, 0x40C0F0, 1);
            square(g3, 15, 10, 40, 30, 0xF04040, 0.5);
            g3.x = 20; g3.y = 70; g3.rotation = 20;
            g3.blendMode = "difference";
            addChild(g3);
        }
    }
}
