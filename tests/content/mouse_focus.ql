// A press moves the keyboard focus: a sprite in button mode takes it, a
// plain sprite leaves nothing focused. The move is announced first as a
// cancelable "mouseFocusChange" to the object that has the focus (the stage
// while nothing has it); a listener that prevents it keeps the focus.
package {
    import vantel.display.InteractiveObject;
    import vantel.display.Sprite;
    import vantel.events.FocusEvent;

    public class Main extends Sprite {
        public function Main() {
            box("a", 0, 0, true);
            box("b", 100, 0, true);
            box("c", 0, 100, false);
            stage.addEventListener(FocusEvent.MOUSE_FOCUS_CHANGE, function (e: FocusEvent): void {
                if (e.eventPhase == 2) heard(e, "the stage");
            });
            addEventListener(FocusEvent.MOUSE_FOCUS_CHANGE, function (e: FocusEvent): void {
                heard(e, "main");
            });
        }

        private function heard(e: FocusEvent, at: String): void {
            var to: String = e.relatedObject ? e.relatedObject.name : "nothing";
            trace(e.type + " heard at " + at + ", from " + (e.target == stage ? "the stage" : e.target.name) +
                  " to " + to + " cancelable " + e.cancelable + " bubbles " + e.bubbles);
            if (to == "b") {
                e.preventDefault();
                trace("prevented");
            }
        }

        private function box(id: String, x: Number, y: Number, button: Boolean): void {
            var s: Sprite = new Sprite();
            s.name = id;
            s.buttonMode = button;
            s.graphics.beginFill(0x808080);
            s.graphics.drawRect(0, 0, 40, 40);
            s.x = x;
            s.y = y;
            addChild(s);
            s.addEventListener("mouseUp", function (e: Object): void {
                var focus: InteractiveObject = stage.focus;
                trace("after the press on " + id + " the focus is " + (focus ? focus.name : "nothing"));
            });
        }
    }
}
