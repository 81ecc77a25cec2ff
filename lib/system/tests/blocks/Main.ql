package {
    import vantel.display.Sprite;

    // The document class: linked to the root, constructed later by the stage.
    public class Main extends Sprite {
        public function Main() {
            trace("Main constructed");
        }
    }
}
trace("Main script ran");
