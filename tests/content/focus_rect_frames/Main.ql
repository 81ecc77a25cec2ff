// Three sprites the keyboard can focus: a in button mode, b with a tab index
// as the game's buttons have, c with its focusRect off. The events file
// clicks a, then moves the focus with Tab and the arrow keys; each frame's
// focus is traced.
package {
    import vantel.display.InteractiveObject;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            box("a", 10).buttonMode = true;
            box("b", 70).tabIndex = 2;
            box("c", 130).focusRect = false;
            getChildByName("a").tabIndex = 1;
            getChildByName("c").tabIndex = 3;
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                var f: InteractiveObject = stage.focus;
                trace("frame " + frame + ": focus " + (f ? f.name : "nothing"));
            });
        }

        private function box(name: String, x: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = name;
            s.graphics.beginFill(0x000000);
            s.graphics.drawRect(0, 0, 40, 40);
            s.x = x;
            s.y = 10;
            addChild(s);
            return s;
        }
    }
}
