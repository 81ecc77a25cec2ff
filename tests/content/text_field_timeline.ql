// Edit-text characters the timeline places are TextField objects over the
// definition's state: its type, flags, bounds and initial text (taken as
// HTML where the definition says so).
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        public var input: TextField;
        public var shown: TextField;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, show);
        }

        private function show(e: Event): void {
            removeEventListener(Event.ENTER_FRAME, show);
            for each (var name: String in ["input", "shown"]) {
                var t: TextField = getChildByName(name) as TextField;
                trace(name + ": " + (t is TextField) + " " + t.type + " border " + t.border + " multiline " +
                      t.multiline + " " + t.width + "x" + t.height + " text '" + t.text + "' bold at 0 " +
                      t.getTextFormat(0).bold + " tabEnabled " + t.tabEnabled);
            }
            input.type = "dynamic";
            trace("input after type dynamic: " + input.type + " tabEnabled " + input.tabEnabled);
        }
    }
}
