// StageTexts that nothing in script refers to any more are collected: one
// never shown, one shown on the stage and taken off it, one given focus,
// and one made in a later frame. Each is made in a function frame that
// returns, with other objects made after it so that no stale stack word
// holds it; a dictionary with weak keys watches them while the collector
// runs once a frame, for at most 20 frames. A plain Sprite and a plain
// EventDispatcher, forgotten the same way, go too; a StageText still
// referred to stays. System.gc only requests a collection from application
// or runtime content, hence the application sandbox.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;
    import vantel.system.System;
    import vantel.text.StageText;
    import vantel.utils.Dictionary;

    public class Main extends Sprite {
        private var watched: Dictionary = new Dictionary(true);
        private var kept: StageText;
        private var frames: int = 0;

        public function Main() {
            forget("never shown", false, false);
            forget("shown and taken off", true, false);
            forget("focused", true, true);
            forgetPlain();
            kept = new StageText();
            kept.text = "kept";
            watched[kept] = "kept";
            scrub();
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function forget(name: String, show: Boolean, focus: Boolean): void {
            var field: StageText = new StageText();
            field.viewPort = new Rectangle(10, 10, 100, 20);
            field.text = name;
            if (show) field.stage = stage;
            if (focus) field.assignFocus();
            if (show) field.stage = null;
            watched[field] = name;
            field = null;
        }

        private function forgetPlain(): void {
            watched[new Sprite()] = "plain sprite";
            watched[new EventDispatcher()] = "plain dispatcher";
        }

        // Objects of the same shapes on the stack where the others were.
        private function scrub(): void {
            for (var i: int = 0; i < 8; i++) {
                var r: Rectangle = new Rectangle(i, i, i, i);
                var o: Object = {at: r};
                o = null;
            }
        }

        private function remaining(): Array {
            var names: Array = [];
            for (var key: Object in watched) names.push(watched[key]);
            names.sort();
            return names;
        }

        private function follow(e: Event): void {
            ++frames;
            if (frames == 1) forget("made in a frame", false, false);
            scrub();
            System.gc();
            var left: Array = remaining();
            if (left.length == 1 || frames == 20) {
                trace("watched after collecting: " + left.join(", "));
                trace("kept still answers: " + kept.text);
                removeEventListener(Event.ENTER_FRAME, follow);
            }
        }
    }
}
