// A checker of shapes through a displacement map whose red moves reads
// across and whose green moves them down, clamped at the edges.
package {
    import vantel.display.*;
    import vantel.filters.*;
    import vantel.geom.Point;

    public class Main extends Sprite {
        public function Main() {
            var map: BitmapData = new BitmapData(40, 40, false, 0x808080);
            for (var y: int = 0; y < 40; ++y)
                for (var x: int = 0; x < 40; ++x)
                    map.setPixel(x, y, (uint(128 + 100 * Math.sin(x * 0.3)) << 16) | (uint(128 + 90 * Math.cos(y * 0.25)) << 8));
            var s: Shape = new Shape();
            for (var i: int = 0; i < 25; ++i) {
                s.graphics.beginFill(((i % 5) + int(i / 5)) % 2 ? 0xE0C020 : 0x2040C0);
                s.graphics.drawRect((i % 5) * 8, int(i / 5) * 8, 8, 8);
            }
            s.x = 20;
            s.y = 12;
            addChild(s);
            s.filters = [new DisplacementMapFilter(map, new Point(0, 0), 1, 2, 10, 10, "clamp")];
        }
    }
}
