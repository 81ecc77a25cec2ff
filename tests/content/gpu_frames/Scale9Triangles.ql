// Triangles textured by u, v, t under scale-9 grids: a checker in the
// middle cell of a sprite's own drawing, the sprite stretched, squeezed and
// at scale 1, its vertices going through the grid.
package {
    import vantel.display.*;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        private var checker: BitmapData;

        private function panel(x: Number, y: Number, sx: Number, sy: Number): void {
            var s: Sprite = new Sprite();
            s.graphics.beginFill(0x3070C0);
            s.graphics.drawRect(0, 0, 100, 60);
            s.graphics.endFill();
            s.graphics.beginBitmapFill(checker, null, false, false);
            s.graphics.drawTriangles(new <Number>[30, 22, 70, 22, 70, 38, 30, 38], new <int>[0, 1, 2, 0, 2, 3],
                                     new <Number>[0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1]);
            s.graphics.endFill();
            s.scale9Grid = new Rectangle(20, 20, 60, 20);
            s.x = x;
            s.y = y;
            s.scaleX = sx;
            s.scaleY = sy;
            addChild(s);
        }

        public function Main() {
            checker = new BitmapData(8, 8, false, 0);
            for (var y: int = 0; y < 8; ++y)
                for (var x: int = 0; x < 8; ++x)
                    checker.setPixel(x, y, ((x >> 2) + (y >> 2)) % 2 == 0 ? 0xF0F040 : 0x4040A0);
            panel(10, 10, 2.2, 1.6);
            panel(250, 10, 0.3, 0.5);
            panel(230, 60, 0.7, 0.8);
            panel(10, 130, 1, 1);
        }
    }
}
