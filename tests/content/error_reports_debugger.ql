// A developer's player (a debugger attached, as qlplay's players have):
// errors carry their texts with the names in them, and an uncaught error's
// report shows the text and the stack, as qlrun shows them (the message
// lines are those of the QL3 cases error_uncaught_1009, _1065 and _1056).
// The content plays on after each, which the first report says with the
// option that would end the run.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.utils.getDefinitionByName;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var box: Object = null;

        public function Main() {
            try {
                getDefinitionByName("NoSuchClass");
            } catch (e: Error) {
                trace("caught: " + e.message + ", a stack: " + (e.getStackTrace() != null));
            }
            addEventListener(Event.ENTER_FRAME, step);
            open();
        }

        private function open(): void {
            trace(box.item);
        }

        private function step(e: Event): void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) trace(NoSuchClass);
            if (frame == 2) Object(this)["nope"] = 1;
        }
    }
}
