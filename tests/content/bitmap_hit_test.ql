// A Bitmap is hit over its rectangle: hitTestPoint with shapeFlag and
// getObjectsUnderPoint follow its turned outline, not its bounds, clear
// pixels included; a disposed bitmap is hit nowhere. A Bitmap takes no
// mouse input of its own: a press over one goes to the sprite holding it,
// or to the stage where the turned bitmap's bounds lie outside its shape.
package {
    import vantel.display.*;
    import vantel.events.MouseEvent;
    import vantel.geom.Point;

    public class Main extends Sprite {
        public function Main() {
            // Opaque on the left, clear on the right.
            var data: BitmapData = new BitmapData(40, 20, true, 0xFF3366CC);
            for (var y: int = 0; y < 20; y++)
                for (var x: int = 20; x < 40; x++) data.setPixel32(x, y, 0);
            var holder: Sprite = new Sprite();
            holder.name = "holder";
            holder.x = 100;
            holder.y = 50;
            addChild(holder);
            var flat: Bitmap = new Bitmap(data);
            flat.name = "flat";
            holder.addChild(flat);
            // Turned by 45 degrees about its corner at (200, 100).
            var turned: Bitmap = new Bitmap(data);
            turned.name = "turned";
            turned.x = 100;
            turned.y = 50;
            turned.rotation = 45;
            holder.addChild(turned);
            var cover: Shape = new Shape();
            cover.name = "cover";
            cover.graphics.beginFill(0x00FF00);
            cover.graphics.drawRect(0, 0, 10, 10);
            cover.x = 30;
            cover.y = 5;
            holder.addChild(cover);
            for each (var marker: Sprite in [holder, this]) {
                marker.addEventListener(MouseEvent.MOUSE_DOWN, report);
            }
            stage.addEventListener(MouseEvent.MOUSE_DOWN, report);

            // Stage points: inside the opaque half, inside the clear half,
            // just outside, within the turned bitmap, at a corner of its
            // bounds that its outline leaves out.
            for each (var p: Array in [[105, 55], [135, 68], [141, 55], [200, 115], [190, 140]]) {
                trace(p[0] + "," + p[1] + " flat " + flat.hitTestPoint(p[0], p[1], true) + " " +
                      flat.hitTestPoint(p[0], p[1]) + " turned " + turned.hitTestPoint(p[0], p[1], true) +
                      " " + turned.hitTestPoint(p[0], p[1]) + " under " +
                      names(holder.getObjectsUnderPoint(new Point(p[0], p[1]))));
            }
            // Moved after the walks above built its edges.
            flat.y = 100;
            trace("moved " + flat.hitTestPoint(105, 55, true) + " " + flat.hitTestPoint(105, 155, true) + " " +
                  names(holder.getObjectsUnderPoint(new Point(105, 155))));
            flat.y = 0;
            trace("cover over the clear half " + names(getObjectsUnderPoint(new Point(135, 60))));
            var hidden: Bitmap = new Bitmap(new BitmapData(10, 10));
            hidden.name = "hidden";
            hidden.x = 300;
            addChild(hidden);
            hidden.visible = false;
            trace("invisible " + hidden.hitTestPoint(305, 5, true) + " " +
                  names(getObjectsUnderPoint(new Point(305, 5))));
            hidden.visible = true;
            trace("visible " + hidden.hitTestPoint(305, 5, true) + " " +
                  names(getObjectsUnderPoint(new Point(305, 5))));
            hidden.bitmapData.dispose();
            trace("disposed " + hidden.hitTestPoint(305, 5, true) + " " +
                  names(getObjectsUnderPoint(new Point(305, 5))));
            var away: Bitmap = new Bitmap(data);
            trace("off the list " + away.hitTestPoint(5, 5, true));
        }

        private static function names(objects: Array): String {
            var out: Array = [];
            for each (var o: DisplayObject in objects) out.push(o.name);
            return "[" + out.join(" ") + "]";
        }

        private function report(e: MouseEvent): void {
            if (e.currentTarget != e.target) return;
            trace("mouseDown on " + (e.target == stage ? "the stage" : e.target.name) + " local " + e.localX +
                  "," + e.localY);
        }
    }
}
