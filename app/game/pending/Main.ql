// The block's entry point while the player library has no movie clip, the
// base of the game's document class (../Main.ql): the content file then
// loads and runs nothing.
package {
    public class Main {
        public function Main() {
        }
    }
}
