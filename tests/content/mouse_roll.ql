// Moves from the events file between nested sprites: "mouseOut" and
// "rollOut" go to what the pointer left, "rollOver" and "mouseOver" to what
// it entered, the ancestors both share hearing nothing; a sprite that moves
// under a still pointer hears them from the frame's re-test.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var b: Sprite;

        public function Main() {
            var c: Sprite = box("c", 0, 0, 0, 0);
            addChild(c);
            c.addChild(box("a", 100, 100, 50, 50));
            b = box("b", 200, 100, 50, 50);
            c.addChild(b);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function box(id: String, x: Number, y: Number, w: Number, h: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            if (w > 0) {
                s.graphics.beginFill(0x336699);
                s.graphics.drawRect(0, 0, w, h);
            }
            s.x = x;
            s.y = y;
            for each (var type: String in ["mouseOver", "mouseOut", "rollOver", "rollOut"])
                s.addEventListener(type, report);
            return s;
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 6) {
                b.x = 300;
                trace("frame " + frame + ": b moves under the pointer");
            }
        }

        private function report(e: MouseEvent): void {
            if (e.type.indexOf("mouse") == 0 && e.currentTarget != e.target) return;
            var related: String = e.relatedObject ? e.relatedObject.name : "none";
            trace("frame " + frame + ": " + e.type + " to " + e.currentTarget.name + " (target " + e.target.name +
                  ", related " + related + ", bubbles " + e.bubbles + ")");
        }
    }
}
