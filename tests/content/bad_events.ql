// An events file with a bad line: the run ends with status 2 before the
// content plays, naming the line.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("never constructed");
        }
    }
}
