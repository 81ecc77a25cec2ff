// A mouse-move handler that moves a box and asks for an update after the
// event has its change drawn at once, before the next frame step: that
// picture shows the box moved while the frame bar still stands where the
// last frame put it. A move without the request is seen only with the next
// frame's picture.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var box: Shape = block(0x000080, 20, 20);
        private var bar: Shape = block(0x800000, 10, 10);

        public function Main() {
            box.y = 20;
            bar.y = 60;
            addChild(box);
            addChild(bar);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
                bar.x = frame * 10;
            });
            stage.addEventListener(MouseEvent.MOUSE_MOVE, function (e: MouseEvent): void {
                box.x = e.stageX;
                var asks: Boolean = e.stageX >= 100;
                if (asks) e.updateAfterEvent();
                trace("frame " + frame + ": box to " + e.stageX + (asks ? ", update asked" : ""));
            });
        }

        private function block(color: uint, w: Number, h: Number): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(color);
            s.graphics.drawRect(0, 0, w, h);
            s.graphics.endFill();
            return s;
        }
    }
}
