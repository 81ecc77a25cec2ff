// The document class of the start benchmark's one-frame content: a sprite
// that draws a rectangle, so the first frame presents a picture.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x3366CC);
            graphics.drawRect(10, 10, 100, 60);
            graphics.endFill();
        }
    }
}
