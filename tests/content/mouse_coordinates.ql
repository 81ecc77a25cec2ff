// mouseX and mouseY: the pointer mapped into each object's space through
// its parents' matrices, as whole twips read back in pixels (a point that
// falls between twips reads the twip it was rounded to).
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var outer: Sprite = new Sprite();
        private var inner: Sprite = new Sprite();
        private var turned: Shape = new Shape();

        public function Main() {
            outer.x = 100;
            outer.y = 50;
            outer.scaleX = 2;
            outer.scaleY = 0.5;
            addChild(outer);
            inner.x = 10;
            inner.y = 20;
            inner.scaleX = inner.scaleY = 4;
            outer.addChild(inner);
            turned.x = 300;
            turned.y = 100;
            turned.rotation = 90;
            turned.scaleX = 3;
            inner.addChild(turned);
            var loose: Sprite = new Sprite();
            trace("before any input: " + mouseX + "," + mouseY + "; off the list " + loose.mouseX + "," +
                  loose.mouseY);
            addEventListener(Event.ENTER_FRAME, report);
        }

        private function report(e: Event): void {
            trace("stage " + stage.mouseX + "," + stage.mouseY + " main " + mouseX + "," + mouseY);
            trace("outer " + outer.mouseX + "," + outer.mouseY + " inner " + inner.mouseX + "," + inner.mouseY +
                  " turned " + turned.mouseX + "," + turned.mouseY);
        }
    }
}
