package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("before");
            throw new Error("in the constructor");
        }
    }
}
