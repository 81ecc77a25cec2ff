// Every blend kind drawn as a group: a sprite of two overlapping squares
// (an opaque one under a translucent one) under the kind, in four places
// of its row: straight over a two-coloured backdrop, nested in a layer
// faded to half that holds a backdrop of its own, over a cached backdrop,
// cached itself inside a layer, and inside a cached sprite with a backdrop. The overlap shows the group: the lower
// square never shows through the upper one, and a darkening kind darkens
// the overlap once.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        private static const KINDS: Array = ["normal", "layer", "multiply", "screen", "lighten", "darken",
                                             "difference", "add", "subtract", "invert", "alpha", "erase",
                                             "overlay", "hardlight"];

        // Every length doubled, so that most pixels lie inside flat regions.
        private function square(parent: Sprite, x: int, y: int, w: int, h: int, colour: uint, alpha: Number): void {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour, alpha);
            s.graphics.drawRect(0, 0, 2 * w, 2 * h);
            s.graphics.endFill();
            s.x = 2 * x;
            s.y = 2 * y;
            parent.addChild(s);
        }

        // Two colours side by side, one of them half translucent.
        private function backdrop(parent: Sprite, x: int, y: int): void {
            square(parent, x, y, 24, 26, 0xE0C040, 1);
            square(parent, x + 24, y, 24, 26, 0x40A0E0, 0.5);
        }

        private function group(parent: Sprite, x: int, y: int, kind: String): Sprite {
            var g: Sprite = new Sprite();
            g.x = 2 * x;
            g.y = 2 * y;
            square(g, 0, 0, 26, 18, 0x2040C0, 1);
            square(g, 12, 6, 26, 16, 0xC03080, 0.75);
            g.blendMode = kind;
            parent.addChild(g);
            return g;
        }

        public function Main() {
            for (var k: int = 0; k < KINDS.length; ++k) {
                var top: int = 4 + k * 30;
                backdrop(this, 4, top);
                group(this, 10, top + 2, KINDS[k]);

                var layer: Sprite = new Sprite();
                layer.x = 128;
                layer.y = 2 * top;
                layer.blendMode = "layer";
                layer.alpha = 0.5;
                addChild(layer);
                backdrop(layer, 0, 0);
                group(layer, 6, 2, KINDS[k]);

                var cached: Sprite = new Sprite();
                cached.x = 248;
                cached.y = 2 * top;
                cached.cacheAsBitmap = true;
                addChild(cached);
                backdrop(cached, 0, 0);
                group(this, 130, top + 2, KINDS[k]);

                var holder: Sprite = new Sprite();
                holder.x = 368;
                holder.y = 2 * top;
                holder.blendMode = "layer";
                addChild(holder);
                backdrop(holder, 0, 0);
                group(holder, 6, 2, KINDS[k]).cacheAsBitmap = true;

                var surface: Sprite = new Sprite();
                surface.x = 488;
                surface.y = 2 * top;
                surface.cacheAsBitmap = true;
                addChild(surface);
                backdrop(surface, 0, 0);
                group(surface, 6, 2, KINDS[k]);
            }
        }
    }
}
