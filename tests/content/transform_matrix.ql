// A display object's Transform reads and writes its node: matrices in
// twips (tx 1.07 stores 21 twips and reads 1.05), colour multipliers
// truncated to 8.8 (0.999 stores 255), the concatenated forms through the
// parents, pixel bounds, and the copy of one object's transform onto
// another.
package {
    import vantel.display.*;
    import vantel.geom.*;

    public class Main extends Sprite {
        public function Main() {
            var s: Sprite = new Sprite();
            addChild(s);
            var t: Transform = s.transform;
            trace("two reads differ " + (s.transform != t) + ", same node " + (t.matrix.tx == s.transform.matrix.tx));
            t.matrix = new Matrix(2, 0, 0, 0.5, 1.07, -3.333);
            trace("matrix " + s.transform.matrix + " x " + s.x + " scaleX " + s.scaleX);
            var ct: ColorTransform = new ColorTransform();
            ct.redMultiplier = 0.999;
            ct.greenMultiplier = 0.5;
            ct.blueOffset = 20.9;
            ct.alphaOffset = -300.5;
            t.colorTransform = ct;
            trace("colorTransform " + s.transform.colorTransform);
            attempt("colorTransform null", function (): void { t.colorTransform = null; });
            attempt("matrix null from version 10 on", function (): void { t.matrix = null; });
            t.matrix = new Matrix();
            trace("2D again " + (s.transform.matrix != null));
            attempt("transform null", function (): void { s.transform = null; });
            attempt("new Transform(null)", function (): void { new Transform(null); });

            var copy: Sprite = new Sprite();
            addChild(copy);
            copy.transform = s.transform;
            trace("copied matrix " + copy.transform.matrix + " colors " + copy.transform.colorTransform);
            threeD();
        }

        // A null matrix makes an object 3D (from version 10 on), keeping
        // its position and scale in its 3D matrix; a Matrix3D binds to one
        // object only; a matrix or a null matrix3D makes it 2D again.
        private function threeD(): void {
            var s: Sprite = new Sprite();
            addChild(s);
            s.x = 30;
            s.y = 40;
            s.scaleX = 2;
            s.transform.matrix = null;
            trace("3D: matrix " + s.transform.matrix + ", concatenatedMatrix " + s.transform.concatenatedMatrix);
            var m: Matrix3D = s.transform.matrix3D;
            trace("matrix3D " + m.rawData + ", the same object " + (s.transform.matrix3D == m));
            m.appendTranslation(5, 0, 1);
            trace("moved: position " + s.transform.matrix3D.position);
            attempt("same Matrix3D again", function (): void { s.transform.matrix3D = m; });
            var other: Sprite = new Sprite();
            addChild(other);
            attempt("same Matrix3D on a second object", function (): void { other.transform.matrix3D = m; });
            attempt("singular Matrix3D", function (): void {
                other.transform.matrix3D = new Matrix3D(Vector.<Number>([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));
            });
            trace("other still 2D " + (other.transform.matrix != null) + " matrix3D " + other.transform.matrix3D);

            var flat: Sprite = new Sprite();
            addChild(flat);
            flat.scaleX = 0;
            trace("relative to an object scaled to 0: " + s.transform.getRelativeMatrix3D(flat));
            trace("relative to itself: " + s.transform.getRelativeMatrix3D(s).rawData);
            trace("2D object relative: " + flat.transform.getRelativeMatrix3D(s));
            attempt("relative to null", function (): void { s.transform.getRelativeMatrix3D(null); });

            var own: Matrix3D = new Matrix3D();
            own.appendScale(3, 3, 1);
            other.transform.matrix3D = own;
            trace("other 3D: matrix " + other.transform.matrix + " matrix3D " + other.transform.matrix3D.rawData);
            other.transform.matrix3D = null;
            trace("other 2D again: matrix " + other.transform.matrix + ", freed matrix keeps " + own.rawData);
            s.transform.matrix = new Matrix(1, 0, 0, 1, 7, 8);
            trace("s 2D again: matrix " + s.transform.matrix + " matrix3D " + s.transform.matrix3D);
            own.appendTranslation(1, 0, 0);
            s.transform.matrix3D = own;
            trace("freed matrix on s: " + s.transform.matrix3D.position);
        }

        private function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": ok");
            } catch (e: Error) {
                trace(label + ": " + e.errorID);
            }
        }
    }
}
