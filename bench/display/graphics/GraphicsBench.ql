package {
    import vantel.display.Graphics;

    // Rectangles recorded into a Graphics from script: a grid of 10 x 10
    // pixel squares, 1000 a row.
    public class GraphicsBench {
        static var graphics: Graphics;

        public static function setUp(g: Graphics): Number {
            graphics = g;
            return 0;
        }

        public static function rects(n: int): Number {
            var g: Graphics = graphics;
            g.clear();
            g.beginFill(0x336699);
            for (var i: int = 0; i < n; i++) g.drawRect(i % 1000, int(i / 1000), 10, 10);
            g.endFill();
            return n;
        }
    }
}
