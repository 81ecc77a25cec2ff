// turned_scroll_hit.ql while the GPU renderer draws the stage (the cached
// sprite drawn into a texture), with the same .out: a cached sprite turned
// by 30 degrees under a scroll rectangle takes a press inside the turned
// rectangle, and one at a corner of the rectangle's bounds outside it goes
// to the stage; hitTestPoint with shapeFlag agrees.
package {
    import vantel.display.*;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var turned: Sprite;
        private var frame: int = 0;

        public function Main() {
            turned = new Sprite();
            turned.name = "turned";
            turned.graphics.beginFill(0xD02060);
            turned.graphics.drawRect(0, 0, 100, 80);
            turned.scrollRect = new Rectangle(10, 10, 44, 30);
            turned.x = 40;
            turned.y = 10;
            turned.rotation = 30;
            turned.cacheAsBitmap = true;
            addChild(turned);
            turned.addEventListener(MouseEvent.MOUSE_DOWN, report);
            stage.addEventListener(MouseEvent.MOUSE_DOWN, report);
            addEventListener(Event.ENTER_FRAME, probe);
        }

        private function report(e: MouseEvent): void {
            if (e.currentTarget == e.target)
                trace("down at " + e.stageX + "," + e.stageY + " on " + (e.target == stage ? "the stage" : e.target.name));
        }

        private function probe(e: Event): void {
            if (++frame != 2) return;
            for each (var p: Array in [[50, 30], [27, 12]])
                trace(p[0] + "," + p[1] + " " + turned.hitTestPoint(p[0], p[1], true) + " " +
                      turned.hitTestPoint(p[0], p[1]));
        }
    }
}
