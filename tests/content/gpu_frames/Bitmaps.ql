// Bitmaps over the stage's colour: an opaque one drawn one pixel to a
// pixel, a translucent one with a transparent hole, and a copy of the
// first at twice its size, unsmoothed.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            var opaque: BitmapData = new BitmapData(24, 16, false, 0);
            for (var y: int = 0; y < 16; ++y)
                for (var x: int = 0; x < 24; ++x)
                    opaque.setPixel(x, y, (x * 10) << 16 | (y * 15) << 8 | ((x + y) * 6));
            var shown: Bitmap = new Bitmap(opaque);
            shown.x = 4;
            shown.y = 6;
            addChild(shown);

            var translucent: BitmapData = new BitmapData(16, 16, true, 0xFFFF8000);
            for (var i: int = 4; i < 12; ++i)
                for (var j: int = 4; j < 12; ++j) translucent.setPixel32(i, j, 0);
            var over: Bitmap = new Bitmap(translucent);
            over.x = 34;
            over.y = 6;
            addChild(over);

            var doubled: Bitmap = new Bitmap(opaque);
            doubled.x = 54;
            doubled.y = 26;
            doubled.scaleX = 2;
            doubled.scaleY = 2;
            addChild(doubled);
        }
    }
}
