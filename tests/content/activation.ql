// The application's activity from the events file: "activate" and
// "deactivate" reach every object listening for them, on the display list
// or not, at the target phase.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    public class Main extends Sprite {
        private var plain: EventDispatcher = new EventDispatcher();

        public function Main() {
            var child: Sprite = new Sprite();
            child.name = "child";
            addChild(child);
            for each (var type: String in [Event.ACTIVATE, Event.DEACTIVATE]) {
                addEventListener(type, report("main"));
                child.addEventListener(type, report("child"));
                plain.addEventListener(type, report("a plain dispatcher"));
            }
        }

        private function report(who: String): Function {
            return function (e: Event): void {
                trace(e.type + " to " + who + " phase " + e.eventPhase + " bubbles " + e.bubbles);
            };
        }
    }
}
