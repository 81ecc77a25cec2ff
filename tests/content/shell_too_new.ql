// Content of a version newer than the runtime allows, as a bundle's initial
// content under the shell: the start-up stops at the version check with one
// line on standard error (Error #3311), no window is made and nothing plays.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("never constructed");
        }
    }
}
