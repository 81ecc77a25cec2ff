// The 3D properties of display objects: read from a 2D object they answer
// 0 (1 for scaleZ) and leave it 2D; set, they make it 3D and read back
// through its 3D matrix. Once a frame has been drawn a sprite turned about
// y is hit, and maps stage points, along the eye ray onto its plane.
package {
    import vantel.display.*;
    import vantel.events.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        private var card: Sprite;
        private var behind: Sprite;
        private var frames: int = 0;

        private function f(v: Number): String {
            return v.toFixed(3);
        }

        public function Main() {
            var flat: Sprite = new Sprite();
            flat.graphics.beginFill(0xFF);
            flat.graphics.drawRect(0, 0, 10, 10);
            flat.rotation = 20;
            trace("2D:", flat.z, flat.rotationX, flat.rotationY, flat.rotationZ, flat.scaleZ,
                  flat.transform.matrix3D == null);

            var s: Sprite = new Sprite();
            s.graphics.beginFill(0xFF);
            s.graphics.drawRect(0, 0, 50, 20);
            s.x = 12;
            s.y = 7;
            s.z = 30;
            trace("3D:", s.transform.matrix3D != null, s.transform.matrix == null, f(s.x), f(s.y), f(s.z));
            s.rotationX = 10;
            s.rotationY = -20;
            s.rotationZ = 45;
            trace("turned:", f(s.rotationX), f(s.rotationY), f(s.rotationZ), f(s.rotation), f(s.x), f(s.z));
            s.rotationY = 0;
            s.rotationX = 0;
            s.rotation = 0;
            s.scaleX = 2;
            s.scaleY = 0.5;
            s.scaleZ = 3;
            trace("scaled:", f(s.scaleX), f(s.scaleY), f(s.scaleZ), f(s.width), f(s.height));
            s.width = 25;
            s.height = 40;
            trace("sized:", f(s.width), f(s.height), f(s.scaleX), f(s.scaleY));
            s.scaleX = 0;
            trace("zero scale:", s.scaleX > 0, s.scaleX < 1e-30);
            s.z = NaN;
            s.alpha = 0.5;
            s.visible = false;
            trace("NaN z:", s.z, "alpha:", s.alpha, "visible:", s.visible);

            graphics.beginFill(0);
            graphics.drawRect(0, 0, 200, 160);
            card = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(0, 0, 80, 60);
            card.x = 20;
            card.y = 40;
            addChild(card);
            card.rotationY = 30;
            behind = new Sprite();
            behind.graphics.beginFill(0xFF);
            behind.graphics.drawRect(0, 0, 40, 40);
            behind.x = 120;
            behind.y = 20;
            behind.z = -1000;
            addChild(behind);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (++frames != 2) return;
            trace("hits:", card.hitTestPoint(30, 70, true), card.hitTestPoint(84, 70, true),
                  card.hitTestPoint(95, 70, true), card.hitTestPoint(30, 20, true));
            var p: Vector3D = card.globalToLocal3D(new Point(60, 70));
            trace("onto the plane:", f(p.x), f(p.y), p.z);
            var q: Point = card.local3DToGlobal(new Vector3D(80, 0, 0));
            trace("corner:", f(q.x), f(q.y));
            trace("bounds:", card.getBounds(stage), card.getBounds(card));
            trace("behind the eye:", behind.hitTestPoint(130, 30, true), behind.getBounds(stage));
        }
    }
}
