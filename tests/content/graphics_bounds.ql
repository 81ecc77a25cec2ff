// What is drawn sets an object's bounds: width, height, getBounds and
// getRect follow each drawing call, strokes widen getBounds but not
// getRect, the object's own scale and a parent's view apply, and a clear
// or a drawing made in a later frame shows at once.
package {
    import vantel.display.*;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var shape: Shape;
        private var frame: int = 0;

        public function Main() {
            shape = new Shape();
            addChild(shape);
            report("empty");
            shape.graphics.beginFill(0x336699);
            shape.graphics.drawRect(10, 20, 30, 40);
            report("rect");
            shape.graphics.drawCircle(0, 0, 10);
            report("and circle");
            shape.graphics.lineStyle(4);
            shape.graphics.moveTo(50, 0);
            shape.graphics.lineTo(60, 0);
            report("and line");
            shape.x = 100;
            shape.scaleX = 2;
            report("moved and scaled");
            graphics.beginFill(0);
            graphics.drawRect(-5, -5, 5, 5);
            trace("parent " + width + " x " + height + " " + getBounds(this));
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                shape.graphics.clear();
                report("cleared");
            } else if (frame == 2) {
                shape.graphics.drawRoundRect(0, 0, 100, 50, 20);
                report("round rect");
            }
        }

        private function report(what: String): void {
            trace(what + ": " + shape.width + " x " + shape.height + " bounds " + shape.getBounds(shape) +
                  " rect " + shape.getRect(shape) + " in parent " + shape.getBounds(this));
        }
    }
}
