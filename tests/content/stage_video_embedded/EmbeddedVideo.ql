// The root timeline (given with --timeline) places a video character whose
// frames are embedded in the content and shows one more of them each frame;
// the document class adds nothing.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {}
    }
}
