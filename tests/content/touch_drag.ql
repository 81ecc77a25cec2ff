// Dragging with touch points: a second finger drags the box (its own drag,
// the mouse's left alone) and drops it on the target; the first finger,
// the primary one, drags the knob inside its bounds; a drag asked for a
// point that is not down does nothing. The frames counted here are the
// "enterFrame" events, one behind the events file's frames.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TouchEvent;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var box: Sprite, knob: Sprite, target: Sprite;

        public function Main() {
            target = square("target", 300, 100, 80);
            box = square("box", 100, 100, 40);
            knob = square("knob", 50, 300, 20);
            box.addEventListener(TouchEvent.TOUCH_BEGIN, function (e: TouchEvent): void {
                box.startTouchDrag(e.touchPointID);
            });
            box.addEventListener(TouchEvent.TOUCH_END, function (e: TouchEvent): void {
                box.stopTouchDrag(e.touchPointID);
                trace("frame " + frame + ": box dropped on " + (box.dropTarget ? box.dropTarget.name : "nothing"));
            });
            knob.addEventListener(TouchEvent.TOUCH_BEGIN, function (e: TouchEvent): void {
                knob.startTouchDrag(e.touchPointID, true, new Rectangle(50, 300, 100, 0));
            });
            knob.startTouchDrag(7);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                trace("frame " + frame + ": box " + box.x + "," + box.y + " knob " + knob.x + "," + knob.y);
            });
        }

        private function square(id: String, x: Number, y: Number, size: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            s.graphics.beginFill(0x808080);
            s.graphics.drawRect(0, 0, size, size);
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }
    }
}
