// The game's background: a class bound to an embedded image fills a
// rectangle, the image repeated from the stage's origin.
package {
    import vantel.display.BitmapData;

    public class Tile extends BitmapData {
        public function Tile() {
            super(0, 0);
        }
    }
}

package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginBitmapFill(new Tile());
            graphics.drawRect(2, 3, 30, 20);
            graphics.endFill();
        }
    }
}
