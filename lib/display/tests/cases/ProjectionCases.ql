package {
    import vantel.geom.Matrix3D;
    import vantel.geom.PerspectiveProjection;
    import vantel.geom.Point;
    import vantel.geom.Utils3D;
    import vantel.geom.Vector3D;

    public class ProjectionCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }

        static function messageOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return Object(e).constructor + " " + e.message;
            }
            return "no error";
        }

        static function all(v: Vector3D): String {
            return v + " w=" + v.w;
        }

        public static function main(): void {
            var p: PerspectiveProjection = new PerspectiveProjection();
            trace("new", p.fieldOfView, p.focalLength, p.projectionCenter);
            trace("fieldOfView range", errorOf(function (): void { p.fieldOfView = 0; }),
                  errorOf(function (): void { p.fieldOfView = 180; }),
                  errorOf(function (): void { p.fieldOfView = NaN; }),
                  errorOf(function (): void { p.fieldOfView = -5; }), p.fieldOfView);
            trace(messageOf(function (): void { p.fieldOfView = 180; }));
            p.fieldOfView = 179.9;
            trace("179.9", p.fieldOfView, p.focalLength);
            p.focalLength = 250;
            trace("focalLength 250", p.fieldOfView, p.focalLength);
            trace("focalLength errors", messageOf(function (): void { p.focalLength = 0; }),
                  errorOf(function (): void { p.focalLength = -1; }),
                  errorOf(function (): void { p.focalLength = NaN; }),
                  errorOf(function (): void { p.focalLength = Infinity; }), p.focalLength);
            p.projectionCenter = new Point(10.5, -3);
            trace("centre", p.projectionCenter, errorOf(function (): void { p.projectionCenter = null; }),
                  p.projectionCenter);

            var fresh: PerspectiveProjection = new PerspectiveProjection();
            var f: Number = fresh.focalLength;
            var shown: Matrix3D = fresh.toMatrix3D();
            trace("toMatrix3D", shown.rawData, shown.rawData[0] == f, shown.rawData[5] == f);
            p.projectionCenter = new Point(0, 0);
            trace("toMatrix3D ignores the centre", p.toMatrix3D().rawData[0] == p.focalLength,
                  p.toMatrix3D().rawData[12]);

            trace("projectVector identity", all(Utils3D.projectVector(new Matrix3D(), new Vector3D(2, 4, 6, 9))));
            var pv: Vector3D = Utils3D.projectVector(shown, new Vector3D(100, 50, 200));
            trace("projectVector perspective",
                  pv.x, pv.y, pv.z, pv.w);

            var verts: Vector.<Number> = Vector.<Number>([1, 2, 4, 10, 20, 5]);
            var projected: Vector.<Number> = new Vector.<Number>();
            var uvts: Vector.<Number> = new Vector.<Number>();
            Utils3D.projectVectors(shown, verts, projected, uvts);
            trace("projectVectors 6", projected.length, projected, uvts.length, uvts);
            var seven: Vector.<Number> = Vector.<Number>([1, 2, 4, 10, 20, 5, 9]);
            var projected7: Vector.<Number> = new Vector.<Number>();
            var uvts7: Vector.<Number> = new Vector.<Number>();
            Utils3D.projectVectors(shown, seven, projected7, uvts7);
            trace("projectVectors 7", projected7.length, projected7, uvts7.length, uvts7);
            var fixedOut: Vector.<Number> = new Vector.<Number>(0, true);
            trace("projectVectors fixed", errorOf(function (): void {
                Utils3D.projectVectors(shown, verts, fixedOut, uvts);
            }));
            trace("projectVectors null", errorOf(function (): void { Utils3D.projectVectors(null, verts, projected, uvts); }),
                  errorOf(function (): void { Utils3D.projectVectors(shown, verts, projected, null); }),
                  errorOf(function (): void { Utils3D.projectVector(shown, null); }));

            var from: Matrix3D = new Matrix3D();
            from.appendScale(2, 3, 4);
            from.appendTranslation(1, 2, 3);
            var same: Matrix3D = Utils3D.pointTowards(0.5, from, new Vector3D(1, 2, 3));
            trace("pointTowards own position", same.rawData.toString() == from.rawData.toString(), same != from);
            var start: Matrix3D = Utils3D.pointTowards(0, from, new Vector3D(10, 2, 3));
            trace("pointTowards 0", start.rawData, from.rawData);
            var full: Matrix3D = Utils3D.pointTowards(1, new Matrix3D(), new Vector3D(0, 0, 10));
            var ahead: Vector3D = full.deltaTransformVector(new Vector3D(0, 1, 0));
            trace("pointTowards 1", Math.round(ahead.x * 1e6) / 1e6, Math.round(ahead.y * 1e6) / 1e6,
                  Math.round(ahead.z * 1e6) / 1e6);
            trace("pointTowards null", errorOf(function (): void { Utils3D.pointTowards(1, null, new Vector3D()); }),
                  errorOf(function (): void { Utils3D.pointTowards(1, from, null); }));
            trace("no instances", messageOf(function (): void { new Utils3D(); }));
        }
    }
}
