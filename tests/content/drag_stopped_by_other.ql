// One mouse drag at a time, which any sprite ends: "a" follows the pointer
// until "b", which drags nothing, calls stopDrag; the drag ends there, with
// a's drop target found under the pointer (b, a itself left out), and
// later moves leave a where it was. stopDrag with no drag does nothing.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        private var a: Sprite;
        private var b: Sprite;
        private var frame: int = 0;

        public function Main() {
            b = box("b", 0, 0, 200, 200);
            a = box("a", 0, 0, 20, 20);
            b.stopDrag();
            trace("no drag, stopDrag: a at " + a.x + "," + a.y + " drop " + a.dropTarget);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (frame == 2) {
                    a.startDrag();
                    trace("a dragged");
                } else if (frame == 4) {
                    b.stopDrag();
                    trace("b.stopDrag: a at " + a.x + "," + a.y + " drop " + (a.dropTarget ? a.dropTarget.name : "none"));
                }
            });
            stage.addEventListener(MouseEvent.MOUSE_MOVE, function (e: MouseEvent): void {
                trace("move to " + e.stageX + "," + e.stageY + ": a at " + a.x + "," + a.y);
            });
        }

        private function box(id: String, x: Number, y: Number, w: Number, h: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            s.graphics.beginFill(0x808080);
            s.graphics.drawRect(0, 0, w, h);
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }
    }
}
