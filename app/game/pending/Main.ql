// The block's entry point while the player library has no movie clip, the
// base of the game's document class (../Main.ql): the content file then
// loads and shows its first frame, and no script runs.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
        }
    }
}
