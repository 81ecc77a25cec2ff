// The document class of the text API frames without a change: the root
// timeline's static text shows by itself.
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() {
            stop();
        }
    }
}
