// Bitmaps on the display list: a class bound to an image shows it, and one
// BitmapData shown by two Bitmaps changes in both when a pixel is set (on
// the second frame).
package {
    import vantel.display.Bitmap;

    public class Picture extends Bitmap {}
}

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
    import vantel.events.Event;

    public class Main extends Sprite {
        private var data: BitmapData = new Tile();
        private var frames: int = 0;

        public function Main() {
            var picture: Picture = new Picture();
            picture.x = 3;
            picture.y = 4;
            addChild(picture);
            var first: Bitmap = new Bitmap(data), second: Bitmap = new Bitmap(data);
            first.x = 12;
            first.y = 4;
            second.x = 22;
            second.y = 16;
            addChild(first);
            addChild(second);
            addEventListener(Event.ENTER_FRAME, changed);
        }

        private function changed(e: Event): void {
            if (++frames == 2) data.setPixel32(0, 0, 0xFF00FF00);
        }
    }
}
