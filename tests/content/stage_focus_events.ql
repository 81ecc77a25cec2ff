// Moving the focus from script: setting stage.focus to a and then to b
// tells a it lost the focus and b it gained it, each with the other as
// its related object, focusOut first; a being given the focus tells no
// one the previous owner lost it (nothing had it).
package {
    import vantel.display.Sprite;
    import vantel.events.FocusEvent;

    public class Main extends Sprite {
        public function Main() {
            var a: Sprite = box("a");
            var b: Sprite = box("b");
            stage.focus = a;
            trace("focus " + stage.focus.name);
            stage.focus = b;
            trace("focus " + stage.focus.name);
            stage.focus = null;
            trace("focus " + (stage.focus ? stage.focus.name : "nothing"));
        }

        private function box(id: String): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            addChild(s);
            for each (var type: String in [FocusEvent.FOCUS_OUT, FocusEvent.FOCUS_IN]) {
                s.addEventListener(type, function (e: FocusEvent): void {
                    trace(e.type + " on " + e.target.name + ", related " +
                          (e.relatedObject ? e.relatedObject.name : "nothing") + ", bubbles " + e.bubbles);
                });
            }
            return s;
        }
    }
}
