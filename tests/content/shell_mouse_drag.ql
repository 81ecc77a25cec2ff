// The same presses and drag as mouse_drag, played through the device shell:
// the mouse lines reach the stage as under the headless player.
// Which object a press targets: with mouseEnabled false a sprite is passed
// over for its parent, with mouseChildren false the container takes the
// presses of its children. A sprite dragged with a constraint stays inside
// it, and its dropTarget is what lies under the pointer.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var dragged: Sprite;

        public function Main() {
            var off: Sprite = box("holder", 0, 0, 100, 100, this);
            box("disabled", 10, 10, 20, 20, off).mouseEnabled = false;
            box("enabled", 50, 10, 20, 20, off);
            var closed: Sprite = box("closed", 200, 0, 100, 100, this);
            closed.mouseChildren = false;
            box("inner", 10, 10, 20, 20, closed);
            box("floor", 400, 200, 300, 200, this);
            dragged = box("dragged", 500, 300, 20, 20, this);
            dragged.addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                dragged.startDrag(false, new Rectangle(450, 250, 100, 50));
            });
            dragged.addEventListener(MouseEvent.MOUSE_UP, function (e: MouseEvent): void {
                dragged.stopDrag();
                trace("dropped at " + dragged.x + "," + dragged.y + " on " +
                      (dragged.dropTarget ? dragged.dropTarget.name : "nothing"));
            });
            addEventListener(MouseEvent.MOUSE_MOVE, function (e: MouseEvent): void {
                trace("a move: dragged at " + dragged.x + "," + dragged.y + " over " +
                      (dragged.dropTarget ? dragged.dropTarget.name : "nothing"));
            });
            // The document object hears the presses of all of them.
            addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                trace("mouseDown target " + e.target.name + " local " + e.localX + "," + e.localY);
            });
        }

        private function box(id: String, x: Number, y: Number, w: Number, h: Number, parent: Sprite): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            s.graphics.beginFill(0x808080);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            parent.addChild(s);
            return s;
        }
    }
}
