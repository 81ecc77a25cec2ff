// A stage of its background colour alone: the document class draws
// nothing, the timeline sets the colour.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
        }
    }
}
