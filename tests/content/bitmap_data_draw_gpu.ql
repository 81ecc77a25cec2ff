// Display objects drawn into bitmaps while the GPU renderer draws the
// stage: after the first frame, and again in a later one, each draw must
// give what software gives (the .out is cpu mode's): a shape, a drawing, a
// bitmap, a child in a "multiply" parent, a tinted shape, a text field, a
// filled sprite under a scroll rectangle and a cached sprite (a texture on
// the GPU).
package {
    import vantel.display.*;
    import vantel.events.Event;
    import vantel.geom.ColorTransform;
    import vantel.geom.Rectangle;
    import vantel.text.TextField;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var cases: Array = [];

        public function Main() {
            var square: Shape = new Shape();
            square.graphics.beginFill(0xFF0000);
            square.graphics.drawRect(0, 0, 8, 8);
            square.graphics.endFill();
            addChild(square);
            cases.push(["shape", square]);

            var drawing: Sprite = new Sprite();
            drawing.graphics.beginFill(0x00FF00);
            drawing.graphics.drawCircle(4, 4, 4);
            drawing.x = 20;
            addChild(drawing);
            cases.push(["drawing", drawing]);

            var bits: BitmapData = new BitmapData(8, 8, false, 0x0000FF);
            bits.fillRect(new Rectangle(0, 0, 4, 4), 0xFFFF00);
            var picture: Bitmap = new Bitmap(bits);
            picture.x = 40;
            addChild(picture);
            cases.push(["bitmap", picture]);

            var blended: Sprite = new Sprite();
            blended.graphics.beginFill(0x808080);
            blended.graphics.drawRect(0, 0, 8, 8);
            var top: Shape = new Shape();
            top.graphics.beginFill(0x80FF40);
            top.graphics.drawRect(0, 0, 8, 8);
            top.blendMode = BlendMode.MULTIPLY;
            blended.addChild(top);
            blended.x = 80;
            addChild(blended);
            cases.push(["multiplied", blended]);

            var tinted: Shape = new Shape();
            tinted.graphics.beginFill(0xFFFFFF);
            tinted.graphics.drawRect(0, 0, 8, 8);
            tinted.transform.colorTransform = new ColorTransform(0.5, 1, 0, 1, 0, 0, 64, 0);
            var tintHolder: Sprite = new Sprite();
            tintHolder.addChild(tinted);
            tintHolder.x = 100;
            addChild(tintHolder);
            cases.push(["tinted", tintHolder]);

            var field: TextField = new TextField();
            field.background = true;
            field.backgroundColor = 0x204060;
            field.width = 8;
            field.height = 8;
            field.y = 20;
            addChild(field);
            cases.push(["field", field]);

            var scrolled: Sprite = new Sprite();
            scrolled.graphics.beginFill(0x00FFFF);
            scrolled.graphics.drawRect(0, 0, 2, 8);
            scrolled.graphics.beginFill(0xFF8000);
            scrolled.graphics.drawRect(2, 0, 6, 8);
            scrolled.graphics.beginFill(0x8000FF);
            scrolled.graphics.drawRect(8, 0, 8, 8);
            scrolled.scrollRect = new Rectangle(2, 0, 8, 8);
            var scrollHolder: Sprite = new Sprite();
            scrollHolder.addChild(scrolled);
            scrollHolder.x = 20;
            scrollHolder.y = 20;
            addChild(scrollHolder);
            cases.push(["scrolled", scrollHolder]);

            var cached: Sprite = new Sprite();
            var inside: Shape = new Shape();
            inside.graphics.beginFill(0x40C080);
            inside.graphics.drawRect(0, 0, 8, 8);
            cached.addChild(inside);
            cached.cacheAsBitmap = true;
            var cacheHolder: Sprite = new Sprite();
            cacheHolder.addChild(cached);
            cacheHolder.x = 40;
            cacheHolder.y = 20;
            addChild(cacheHolder);
            cases.push(["cached", cacheHolder]);

            addEventListener(Event.EXIT_FRAME, drawAll);
        }

        private function drawAll(e: Event): void {
            ++frame;
            if (frame != 2 && frame != 3) return;
            for each (var c: Array in cases) {
                var b: BitmapData = new BitmapData(8, 8, false, 0x000000);
                b.draw(c[1]);
                trace("frame " + frame + " " + c[0] + " " + hex(b.getPixel(1, 1)) + " " + hex(b.getPixel(6, 1)) +
                      " " + hex(b.getPixel(6, 6)));
            }
        }

        private static function hex(v: uint): String {
            return "0x" + v.toString(16).toUpperCase();
        }
    }
}
