// The player's throttling under the device shell: resigning activity
// takes the player off screen, which throttles it (no sound plays), and
// becoming active again unthrottles it; going to the background also
// pauses it. Each state reaches every object listening for "throttle" at
// the target phase, after "deactivate" and before "activate": "throttle"
// at 4 frames a second, "pause" at 0 and one "resume" at the content's own
// rate (the resume of the pause that follows the unthrottling adds none).
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.ThrottleEvent;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var plain: EventDispatcher = new EventDispatcher();

        public function Main() {
            addEventListener(ThrottleEvent.THROTTLE, report("main"));
            plain.addEventListener(ThrottleEvent.THROTTLE, report("a plain dispatcher"));
            var app: NativeApplication = NativeApplication.nativeApplication;
            for each (var type: String in [Event.DEACTIVATE, Event.ACTIVATE])
                app.addEventListener(type, function (e: Event): void { trace("frame " + frame + ": " + e.type); });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }

        private function report(who: String): Function {
            return function (e: ThrottleEvent): void {
                trace("frame " + frame + ": " + e.state + " at " + e.targetFrameRate + " to " + who + " phase " +
                      e.eventPhase);
            };
        }
    }
}
