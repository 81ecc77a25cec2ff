// Keys from the events file: "keyDown" and "keyUp" go to the object that
// has the focus (the stage while nothing has it) with the content key code,
// the character code and the key location; a key up without its key down
// is dropped. Tab gives the focus to the first sprite in button mode, the
// arrow keys move it to the nearest one in their direction; a character
// reaches the focus as "textInput" unless a "keyDown" listener prevented
// the key's default. Enter, a user action, enters full screen, and Escape
// leaves it. A modifier key is down from its key down to its key up:
// ctrlKey is set under control (17) and under command (15) alike. The
// frames counted here are the "enterFrame" events, one behind the events
// file's frames.
package {
    import vantel.display.InteractiveObject;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.KeyboardEvent;
    import vantel.events.TextEvent;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var focusName: String = "nothing";
        private var displayState: String;

        public function Main() {
            box("a", 0, 0);
            box("b", 100, 0);
            box("c", 100, 100);
            stage.addEventListener(KeyboardEvent.KEY_DOWN, report);
            stage.addEventListener(KeyboardEvent.KEY_UP, report);
            stage.addEventListener(TextEvent.TEXT_INPUT, function (e: TextEvent): void {
                if (e.target != e.currentTarget) return;
                trace("frame " + frame + ": textInput \"" + e.text + "\" on the stage");
            });
            displayState = stage.displayState;
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function nameOf(o: Object): String {
            return o == null ? "nothing" : o == stage ? "the stage" : o.name;
        }

        private function onFrame(e: Event): void {
            frame++;
            var focus: String = nameOf(stage.focus);
            if (focus != focusName) {
                focusName = focus;
                trace("frame " + frame + ": the focus is on " + focus);
            }
            if (stage.displayState != displayState) {
                displayState = stage.displayState;
                trace("frame " + frame + ": displayState " + displayState);
            }
        }

        private function report(e: KeyboardEvent): void {
            trace("frame " + frame + ": " + e.type + " on " + nameOf(e.target) + " heard at " +
                  nameOf(e.currentTarget) + " keyCode " + e.keyCode + " charCode " + e.charCode +
                  " keyLocation " + e.keyLocation + " cancelable " + e.cancelable +
                  (e.ctrlKey || e.altKey || e.shiftKey ? " ctrl " + e.ctrlKey + " control " + e.controlKey +
                   " command " + e.commandKey + " alt " + e.altKey + " shift " + e.shiftKey : ""));
            if (e.keyCode == 90) trace(e);
            // The default of x is prevented: no text follows it.
            if (e.type == KeyboardEvent.KEY_DOWN && e.charCode == 120) e.preventDefault();
            // Enter is a user action: full screen may be entered.
            if (e.type == KeyboardEvent.KEY_DOWN && e.keyCode == 13) stage.displayState = "fullScreen";
        }

        private function box(id: String, x: Number, y: Number): void {
            var s: Sprite = new Sprite();
            s.name = id;
            s.buttonMode = true;
            s.graphics.beginFill(0x808080);
            s.graphics.drawRect(0, 0, 40, 40);
            s.x = x;
            s.y = y;
            addChild(s);
            s.addEventListener(TextEvent.TEXT_INPUT, function (e: TextEvent): void {
                trace("frame " + frame + ": textInput \"" + e.text + "\" on " + id);
            });
        }
    }
}
