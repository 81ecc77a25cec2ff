// Presses and releases from the events file: the sprite under the pointer
// is the target (the stage over nothing), a release elsewhere gives no
// "click", and a second click on the same sprite within 500 ms is a
// "doubleClick" only while doubleClickEnabled is set. The frames counted
// here are the "enterFrame" events, one behind the events file's frames.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        private var box: Sprite;
        private var frame: int = 0;

        public function Main() {
            box = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0xFF0000);
            box.graphics.drawRect(0, 0, 40, 30);
            box.x = 100;
            box.y = 50;
            addChild(box);
            for each (var type: String in ["mouseDown", "mouseUp", "click", "doubleClick", "releaseOutside"]) {
                box.addEventListener(type, report);
                stage.addEventListener(type, report);
            }
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 25) {
                box.doubleClickEnabled = true;
                trace("frame " + frame + ": doubleClickEnabled " + box.doubleClickEnabled);
            }
        }

        private function report(e: MouseEvent): void {
            // Each event once: where it is aimed.
            if (e.currentTarget != e.target) return;
            var on: String = e.target == stage ? "the stage" : e.target.name;
            trace("frame " + frame + ": " + e.type + " on " + on + " stage " + e.stageX + "," +
                  e.stageY + " local " + e.localX + "," + e.localY + " bubbles " + e.bubbles);
        }
    }
}
