// The document class is made once, after the block's script ran.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("Main constructed");
        }
    }
}
trace("the block's script ran");
