package {
    import vantel.geom.Matrix3D;
    import vantel.geom.Vector3D;

    // Matrix3D.transformVectors over 100,000 points, the loop
    // matrix3d_bench.js runs with gl-matrix in Node.js.
    public class Matrix3DBench {
        static var points: Vector.<Number>;
        static var out: Vector.<Number>;
        static var matrix: Matrix3D;

        public static function setUp(n: int): Number {
            points = new Vector.<Number>(3 * n);
            for (var i: int = 0; i < 3 * n; i++) points[i] = (i % 97) * 0.5 - 20;
            out = new Vector.<Number>(3 * n);
            matrix = new Matrix3D();
            matrix.appendRotation(30, new Vector3D(1, 1, 0));
            matrix.appendTranslation(1, 2, 3);
            return n;
        }

        public static function transformLoop(n: int): Number {
            matrix.transformVectors(points, out);
            return out[3 * n - 1];
        }
    }
}
