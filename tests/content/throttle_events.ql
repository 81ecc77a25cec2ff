// The player's throttling as the content sees it, played by qlplay: going
// to the background throttles the player (off screen, no sound) and pauses
// it, coming back unthrottles and resumes it. Each state reaches every
// object listening for "throttle", at the target phase: "throttle" at 4
// frames a second, "pause" at 0 and one "resume" at the content's own rate
// (the resume of the pause that follows the unthrottling adds none). An
// object that stopped listening hears nothing more.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.ThrottleEvent;
    import vantel.events.ThrottleType;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var plain: EventDispatcher = new EventDispatcher();

        public function Main() {
            addEventListener(ThrottleEvent.THROTTLE, report("main"));
            var toPlain: Function = report("a plain dispatcher");
            plain.addEventListener(ThrottleEvent.THROTTLE, toPlain);
            // The plain dispatcher stops listening at its first resume.
            plain.addEventListener(ThrottleEvent.THROTTLE, function (e: ThrottleEvent): void {
                if (e.state == ThrottleType.RESUME) plain.removeEventListener(ThrottleEvent.THROTTLE, toPlain);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }

        private function report(who: String): Function {
            return function (e: ThrottleEvent): void {
                trace("frame " + frame + ": " + e.type + " " + e.state + " at " + e.targetFrameRate + " to " + who +
                      " phase " + e.eventPhase + " bubbles " + e.bubbles + " cancelable " + e.cancelable +
                      " target " + (e.target == e.currentTarget));
            };
        }
    }
}
