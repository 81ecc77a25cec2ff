// The document class of the static-text frames: the root timeline's
// static texts show by themselves.
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() {
            stop();
        }
    }
}
