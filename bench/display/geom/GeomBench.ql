package {
    import vantel.geom.Matrix;
    import vantel.geom.Point;

    // The loops geom_bench.js runs in Node.js, the same operations in the
    // same order.
    public class GeomBench {
        public static function concatLoop(n: int): Number {
            var m: Matrix = new Matrix(1, 0, 0, 1, 0, 0);
            var step: Matrix = new Matrix(1.0000001, 0.0000001, -0.0000001, 0.9999999, 0.5, -0.5);
            for (var i: int = 0; i < n; i++) m.concat(step);
            return m.a + m.tx;
        }

        public static function addLoop(n: int): Number {
            var p: Point = new Point(0, 0);
            var step: Point = new Point(0.5, -0.25);
            for (var i: int = 0; i < n; i++) p = p.add(step);
            return p.x + p.y;
        }
    }
}
