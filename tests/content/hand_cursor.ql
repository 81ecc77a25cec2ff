// useHandCursor of sprites and buttons: true until set, kept as set, and
// each object has its own.
package {
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var a: Sprite = new Sprite();
            var b: Sprite = new Sprite();
            trace("sprite " + a.useHandCursor + ", in button mode " + (a.buttonMode = true) + " " +
                  a.useHandCursor);
            a.useHandCursor = false;
            trace("set false: " + a.useHandCursor + ", the other " + b.useHandCursor);
            a.useHandCursor = true;
            trace("set true again: " + a.useHandCursor);
            var button: SimpleButton = new SimpleButton();
            trace("button " + button.useHandCursor);
            button.useHandCursor = false;
            trace("button set false: " + button.useHandCursor + ", a new one " +
                  new SimpleButton().useHandCursor);
            // Untyped code reaches it by name.
            var o: Object = b;
            o["useHandCursor"] = false;
            trace("by name: " + b.useHandCursor);
        }
    }
}
