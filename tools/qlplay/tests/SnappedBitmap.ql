// Pixel snapping: "auto" and "always" move an unscaled bitmap between
// pixels to a whole pixel, "never" leaves it where it stands.
package {
    import vantel.display.BitmapData;

    public class Tile extends BitmapData {
        public function Tile() {
            super(0, 0);
        }
    }
}

package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            var data: BitmapData = new Tile();
            place(new Bitmap(data), 3.6, 4.6);
            place(new Bitmap(data, PixelSnapping.ALWAYS, true), 22.6, 4.6);
            place(new Bitmap(data, PixelSnapping.NEVER), 12.6, 16.6);
        }

        private function place(shown: Bitmap, x: Number, y: Number): void {
            shown.x = x;
            shown.y = y;
            addChild(shown);
        }
    }
}
