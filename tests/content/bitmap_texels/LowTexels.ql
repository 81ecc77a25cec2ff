// A bitmap of scattered texels on an unscaled stage at quality "low", asked
// to smooth: drawn at scale 1 by a fill at (4, 4) and by a Bitmap at
// (4, 32), and at scale 2 by a fill at (4, 60).
package {
    import vantel.display.*;
    import vantel.events.Event;
    import vantel.geom.Matrix;

    public class Main extends Sprite {
        public function Main() {
            if (stage) placed(null);
            else addEventListener(Event.ADDED_TO_STAGE, placed);
        }

        private function placed(e: Event): void {
            stage.scaleMode = "noScale";
            stage.align = "TL";
            stage.quality = "low";
            var texels: BitmapData = new BitmapData(300, 24, false, 0);
            var seed: int = 12345;
            for (var y: int = 0; y < 24; y++) {
                for (var x: int = 0; x < 300; x++) {
                    seed = (seed * 75 + 74) % 65537;
                    texels.setPixel(x, y, ((seed & 0xFF) << 16) | (seed & 0xFF00) | ((seed * 7) & 0xFF));
                }
            }
            graphics.beginBitmapFill(texels, new Matrix(1, 0, 0, 1, 4, 4), false, true);
            graphics.drawRect(4, 4, 300, 24);
            graphics.beginBitmapFill(texels, new Matrix(2, 0, 0, 2, 4, 60), false, true);
            graphics.drawRect(4, 60, 600, 48);
            graphics.endFill();
            var shown: Bitmap = new Bitmap(texels, "auto", true);
            shown.x = 4;
            shown.y = 32;
            addChild(shown);
        }
    }
}
