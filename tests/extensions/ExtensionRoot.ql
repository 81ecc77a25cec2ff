// Root content that uses the class of the extension library loaded before it.
package {
    import vantel.display.Sprite;
    import ext1.Greeter;

    public class Main extends Sprite {
        public function Main() {
            trace(new Greeter().greet("the root content"));
            trace("the root content is on the stage: " + (stage != null));
        }
    }
}
