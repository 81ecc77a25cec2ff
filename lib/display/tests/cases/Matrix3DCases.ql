package {
    import vantel.geom.Matrix3D;
    import vantel.geom.Orientation3D;
    import vantel.geom.Vector3D;

    public class Matrix3DCases {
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

        static function numbers(n: int): Vector.<Number> {
            var v: Vector.<Number> = new Vector.<Number>();
            for (var i: int = 0; i < n; i++) v.push(i);
            return v;
        }

        public static function main(): void {
            var m: Matrix3D = new Matrix3D();
            trace("identity", m.rawData, m.rawData.length, m.rawData.fixed, m.rawData != m.rawData);
            m.appendTranslation(1, 2, 3);
            trace("translated", m.rawData, all(m.position));
            trace("from 15", new Matrix3D(numbers(15)).rawData, "from 16", new Matrix3D(numbers(16)).rawData);
            var single: Vector.<Number> = numbers(16);
            single[0] = 0.1;
            trace("single precision", new Matrix3D(single).rawData[0]);

            var t: Matrix3D = new Matrix3D();
            t.copyRawDataFrom(numbers(16), 0, true);
            trace("transposed copy", t.rawData[1], t.rawData[4], t.rawData);
            var into: Vector.<Number> = new Vector.<Number>();
            new Matrix3D(numbers(16)).copyRawDataTo(into, 2);
            trace("copyRawDataTo at 2", into.length, into[0], into[1], into[2], into[17]);
            into = new Vector.<Number>();
            new Matrix3D(numbers(16)).copyRawDataTo(into, 0, true);
            trace("copyRawDataTo transposed", into);
            trace("raw data errors", errorOf(function (): void { t.copyRawDataFrom(numbers(16), 1); }),
                  errorOf(function (): void { t.copyRawDataFrom(numbers(3), 5); }),
                  errorOf(function (): void { t.copyRawDataTo(new Vector.<Number>(), 268435456); }),
                  errorOf(function (): void { t.copyRawDataTo(null); }),
                  errorOf(function (): void { t.copyRawDataFrom(null); }));

            var s: Matrix3D = new Matrix3D();
            trace("appendScale zero", errorOf(function (): void { s.appendScale(2, 0, 1); }), s.rawData,
                  errorOf(function (): void { s.prependScale(1, 1, 0); }));
            s.appendScale(1e-50, 1, 1);
            trace("tiny scale", s.rawData[0], s.rawData[5]);

            var r: Matrix3D = new Matrix3D();
            r.appendRotation(90, Vector3D.Z_AXIS);
            var turned: Vector3D = r.transformVector(new Vector3D(1, 0, 0, 7));
            trace("rotation", Math.abs(turned.x) < 1e-7, turned.y, turned.z, turned.w);
            var r2: Matrix3D = new Matrix3D();
            r2.appendRotation(90, new Vector3D(0, 0, 2));
            trace("long axis normalised", r2.transformVector(new Vector3D(1, 0, 0)).y);

            var pivot: Matrix3D = new Matrix3D();
            pivot.appendRotation(90, Vector3D.Z_AXIS, new Vector3D(1, 1, 0));
            var pivoted: Vector3D = pivot.transformVector(new Vector3D(2, 1, 0));
            var pre: Matrix3D = new Matrix3D();
            pre.appendTranslation(5, 0, 0);
            pre.prependRotation(90, Vector3D.Z_AXIS, new Vector3D(1, 1, 0));
            var prePivoted: Vector3D = pre.transformVector(new Vector3D(2, 1, 0));
            trace("pivot", Math.round(pivoted.x * 1e6) / 1e6, Math.round(pivoted.y * 1e6) / 1e6,
                  Math.round(prePivoted.x * 1e6) / 1e6, Math.round(prePivoted.y * 1e6) / 1e6);
            var z: Matrix3D = new Matrix3D(Vector.<Number>([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]));
            var before: String = z.rawData.toString();
            trace("invert zero column", z.invert(), z.rawData.toString() == before, z.determinant);
            var inv: Matrix3D = new Matrix3D();
            inv.appendScale(2, 4, 8);
            inv.appendTranslation(1, 2, 3);
            trace("invert", inv.invert(), inv.rawData, inv.determinant);

            var parts: Vector.<Vector3D> = Vector.<Vector3D>([new Vector3D(1, 2, 3), new Vector3D(0, 0, 0, 2),
                                                              new Vector3D(1, 1, 1)]);
            var q: Matrix3D = new Matrix3D();
            trace("recompose bad quaternion", errorOf(function (): void {
                q.recompose(parts, Orientation3D.QUATERNION);
            }), q.rawData);
            trace("recompose two", q.recompose(Vector.<Vector3D>([new Vector3D(), new Vector3D()])),
                  q.recompose(Vector.<Vector3D>([new Vector3D(), null, new Vector3D()])));
            trace("bad style", errorOf(function (): void { q.decompose("euler"); }));
            trace(messageOf(function (): void { q.decompose("euler"); }));
            trace(messageOf(function (): void { s.appendScale(0, 1, 1); }));
            trace(messageOf(function (): void { q.copyRowTo(9, new Vector3D()); }));
            trace("null style", errorOf(function (): void { q.decompose(null); }));
            trace("bad style recompose", errorOf(function (): void { q.recompose(parts, "Quaternion"); }));

            var d: Matrix3D = new Matrix3D();
            d.recompose(Vector.<Vector3D>([new Vector3D(1, 2, 3), new Vector3D(0.1, 0.2, 0.3),
                                           new Vector3D(2, 3, 4)]));
            var back: Vector.<Vector3D> = d.decompose();
            trace("round trip", back.length, all(back[0]), back[1].nearEquals(new Vector3D(0.1, 0.2, 0.3), 1e-6),
                  back[2].nearEquals(new Vector3D(2, 3, 4), 1e-5), back[1].w, back[2].w);
            var snapped: Matrix3D = new Matrix3D();
            snapped.appendScale(0.9995, 1.0004, 1);
            trace("scale snapped", all(snapped.decompose()[2]));
            var flat: Matrix3D = new Matrix3D(Vector.<Number>([3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 5, 6, 7, 1]));
            var flatParts: Vector.<Vector3D> = flat.decompose();
            trace("decompose singular", all(flatParts[0]), all(flatParts[1]), all(flatParts[2]),
                  all(flat.decompose(Orientation3D.QUATERNION)[1]), all(flat.decompose(Orientation3D.AXIS_ANGLE)[1]));
            var before2: String = flat.rawData.toString();
            flat.pointAt(new Vector3D(10, 10, 10));
            trace("pointAt singular", flat.rawData.toString() == before2);

            var p: Matrix3D = new Matrix3D();
            p.appendTranslation(1, 2, 3);
            var pBefore: String = p.rawData.toString();
            p.pointAt(new Vector3D(1, 2, 3));
            trace("pointAt own position", p.rawData.toString() == pBefore);

            var from: Matrix3D = new Matrix3D();
            from.appendScale(2, 2, 2);
            from.appendTranslation(10, 0, 0);
            var to: Matrix3D = new Matrix3D();
            to.appendRotation(90, Vector3D.Y_AXIS);
            to.appendTranslation(0, 10, 0);
            var a1: Matrix3D = from.clone();
            a1.interpolateTo(to, 1);
            var a2: Matrix3D = from.clone();
            a2.interpolateTo(to, 2);
            var a0: Matrix3D = from.clone();
            a0.interpolateTo(to, 0);
            var aNeg: Matrix3D = from.clone();
            aNeg.interpolateTo(to, -1);
            trace("interpolateTo clamps", a1.rawData.toString() == a2.rawData.toString(),
                  a0.rawData.toString() == aNeg.rawData.toString(), a0.rawData);
            var made: Matrix3D = Matrix3D.interpolate(from, to, 0.5);
            trace("interpolate leaves the source", from.rawData, made.rawData[12], made.rawData[13]);

            var vin: Vector.<Number> = Vector.<Number>([1, 2, 3, 4, 5, 6, 7]);
            var vout: Vector.<Number> = new Vector.<Number>();
            var tr: Matrix3D = new Matrix3D();
            tr.appendTranslation(10, 20, 30);
            tr.transformVectors(vin, vout);
            trace("transformVectors 7", vout.length, vout);
            tr.transformVectors(vin, vin);
            trace("in place", vin);

            var rows: Matrix3D = new Matrix3D(numbers(16));
            var v: Vector3D = new Vector3D();
            rows.copyRowTo(1, v);
            var c: Vector3D = new Vector3D();
            rows.copyColumnTo(3, c);
            trace("row column", all(v), all(c));
            rows.copyRowFrom(3, new Vector3D(9, 9, 9, 9));
            rows.copyColumnFrom(0, new Vector3D(-1, -2, -3, -4));
            trace("row column from", rows.rawData);
            trace("row column errors", errorOf(function (): void { rows.copyRowTo(4, v); }),
                  errorOf(function (): void { rows.copyColumnFrom(4, null); }),
                  errorOf(function (): void { rows.copyColumnTo(7, v); }));

            var mm: Matrix3D = new Matrix3D();
            mm.rawData = null;
            mm.rawData = numbers(3);
            mm.position = null;
            var sing: Vector.<Number> = new Vector.<Number>(16);
            mm.rawData = sing;
            trace("lenient setters", mm.rawData);
            trace("null arguments", errorOf(function (): void { mm.append(null); }),
                  errorOf(function (): void { mm.prepend(null); }),
                  errorOf(function (): void { mm.appendRotation(1, null); }),
                  errorOf(function (): void { mm.transformVector(null); }),
                  errorOf(function (): void { mm.transformVectors(null, vout); }),
                  errorOf(function (): void { mm.pointAt(null); }),
                  errorOf(function (): void { mm.interpolateTo(null, 1); }),
                  errorOf(function (): void { Matrix3D.interpolate(null, mm, 1); }),
                  errorOf(function (): void { mm.copyFrom(null); }),
                  errorOf(function (): void { mm.copyToMatrix3D(null); }),
                  errorOf(function (): void { mm.recompose(null); }));
        }
    }
}
