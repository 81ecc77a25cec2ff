// A filtered node under a colour transform that takes red away: the GPU
// tints the node before its filter runs, so the white glow stays white; the
// software tints the filtered result, so its glow loses its red too.
package {
    import vantel.display.*;
    import vantel.filters.*;
    import vantel.geom.ColorTransform;

    public class Main extends Sprite {
        public function Main() {
            var s: Shape = new Shape();
            s.graphics.beginFill(0x3060E0);
            s.graphics.drawRect(0, 0, 24, 24);
            s.x = 24;
            s.y = 24;
            addChild(s);
            s.filters = [new GlowFilter(0xFFFFFF, 1, 8, 8, 4, 2)];
            s.transform.colorTransform = new ColorTransform(0, 1, 1, 1, 0, 0, 0, 0);
        }
    }
}
