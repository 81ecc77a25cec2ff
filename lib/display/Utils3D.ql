package vantel.geom {
    // Projections of points through a Matrix3D and the turning of a matrix
    // toward a target. Statics only: the class makes no instances.
    [native(cls="Utils3DClass", methods="auto")]
    public class Utils3D {
        public function Utils3D() {
        }

        public static native function projectVector(m: Matrix3D, v: Vector3D): Vector3D;
        public static native function projectVectors(m: Matrix3D, verts: Vector.<Number>,
                                                     projectedVerts: Vector.<Number>, uvts: Vector.<Number>): void;
        public static native function pointTowards(percent: Number, mat: Matrix3D, pos: Vector3D,
                                                   at: Vector3D = null, up: Vector3D = null): Matrix3D;
    }
}
