// The sprite under a still pointer leaves the stage with its parent: the
// frame's re-test sends it "mouseOut", then "rollOut" to it and to the
// parent that left with it, along the path they had on the stage.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var c: Sprite;

        public function Main() {
            c = box("c", 0, 0, 0, 0);
            addChild(c);
            c.addChild(box("a", 100, 100, 50, 50));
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
            if (frame == 4) {
                removeChild(c);
                trace("frame " + frame + ": c leaves the stage");
            }
        }

        private function report(e: MouseEvent): void {
            if (e.type.indexOf("mouse") == 0 && e.currentTarget != e.target) return;
            var related: String = e.relatedObject ? e.relatedObject.name : "none";
            trace("frame " + frame + ": " + e.type + " to " + e.currentTarget.name + " (target " + e.target.name +
                  ", related " + related + ")");
        }
    }
}
