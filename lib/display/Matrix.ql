package vantel.geom {
    // A two-dimensional affine transform: (x, y) maps to
    // (a*x + c*y + tx, b*x + d*y + ty). Every change computes all new
    // fields from the old ones before it stores any.
    public class Matrix {
        public var a: Number;
        public var b: Number;
        public var c: Number;
        public var d: Number;
        public var tx: Number;
        public var ty: Number;

        public function Matrix(a: Number = 1, b: Number = 0, c: Number = 0, d: Number = 1, tx: Number = 0,
                               ty: Number = 0) {
            this.a = a;
            this.b = b;
            this.c = c;
            this.d = d;
            this.tx = tx;
            this.ty = ty;
        }

        public function clone(): Matrix {
            return new Matrix(a, b, c, d, tx, ty);
        }

        // This matrix first, m second. A NaN b or c is not 0 and takes the
        // general path.
        public function concat(m: Matrix): void {
            var na: Number, nb: Number, nc: Number, nd: Number, ntx: Number, nty: Number;
            if (b == 0 && c == 0 && m.b == 0 && m.c == 0) {
                na = a * m.a;
                nd = d * m.d;
                ntx = tx * m.a + m.tx;
                nty = ty * m.d + m.ty;
                nb = 0;
                nc = 0;
            } else {
                na = a * m.a + b * m.c;
                nb = 0 + (a * m.b + b * m.d);
                nc = 0 + (c * m.a + d * m.c);
                nd = d * m.d + c * m.b;
                ntx = (tx * m.a + m.tx) + ty * m.c;
                nty = (ty * m.d + m.ty) + tx * m.b;
            }
            a = na;
            b = nb;
            c = nc;
            d = nd;
            tx = ntx;
            ty = nty;
        }

        // A singular matrix becomes the identity; a zero a or d of a matrix
        // without rotation or skew becomes infinite.
        public function invert(): void {
            var na: Number, nb: Number, nc: Number, nd: Number, ntx: Number, nty: Number;
            if (b == 0 && c == 0) {
                na = 1 / a;
                nd = 1 / d;
                ntx = (-na) * tx;
                nty = (-nd) * ty;
                a = na;
                b = 0;
                c = 0;
                d = nd;
                tx = ntx;
                ty = nty;
                return;
            }
            var det: Number = a * d - b * c;
            if (det == 0) {
                ownIdentity();
                return;
            }
            var k: Number = 1 / det;
            na = d * k;
            nb = (-b) * k;
            nc = (-c) * k;
            nd = a * k;
            ntx = -(na * tx + nc * ty);
            nty = -(nb * tx + nd * ty);
            a = na;
            b = nb;
            c = nc;
            d = nd;
            tx = ntx;
            ty = nty;
        }

        public function identity(): void {
            ownIdentity();
        }

        public function createBox(scaleX: Number, scaleY: Number, rotation: Number = 0, tx: Number = 0,
                                  ty: Number = 0): void {
            ownCreateBox(scaleX, scaleY, rotation, tx, ty);
        }

        // The divisions are true divisions: w * (1 / 1638.4) would round
        // differently.
        public function createGradientBox(width: Number, height: Number, rotation: Number = 0, tx: Number = 0,
                                          ty: Number = 0): void {
            ownCreateBox(width / 1638.4, height / 1638.4, rotation, tx + width / 2, ty + height / 2);
        }

        public function rotate(angle: Number): void {
            var cs: Number = Math.cos(angle);
            var sn: Number = Math.sin(angle);
            var na: Number = cs * a - sn * b;
            var nb: Number = sn * a + cs * b;
            var nc: Number = cs * c - sn * d;
            var nd: Number = sn * c + cs * d;
            var ntx: Number = cs * tx - sn * ty;
            var nty: Number = sn * tx + cs * ty;
            a = na;
            b = nb;
            c = nc;
            d = nd;
            tx = ntx;
            ty = nty;
        }

        public function translate(dx: Number, dy: Number): void {
            tx = tx + dx;
            ty = ty + dy;
        }

        public function scale(sx: Number, sy: Number): void {
            a = a * sx;
            b = b * sy;
            c = c * sx;
            d = d * sy;
            tx = tx * sx;
            ty = ty * sy;
        }

        public function deltaTransformPoint(point: Point): Point {
            return new Point(a * point.x + c * point.y, d * point.y + b * point.x);
        }

        public function transformPoint(point: Point): Point {
            return new Point((a * point.x + c * point.y) + tx, (d * point.y + b * point.x) + ty);
        }

        public function toString(): String {
            return "(a=" + a + ", b=" + b + ", c=" + c + ", d=" + d + ", tx=" + tx + ", ty=" + ty + ")";
        }

        [API("674")]
        public function copyFrom(sourceMatrix: Matrix): void {
            a = sourceMatrix.a;
            b = sourceMatrix.b;
            c = sourceMatrix.c;
            d = sourceMatrix.d;
            tx = sourceMatrix.tx;
            ty = sourceMatrix.ty;
        }

        [API("674")]
        public function setTo(aa: Number, ba: Number, ca: Number, da: Number, txa: Number, tya: Number): void {
            a = aa;
            b = ba;
            c = ca;
            d = da;
            tx = txa;
            ty = tya;
        }

        // This class's own definitions, which a subclass's overrides of the
        // public ones do not reach.
        private function ownIdentity(): void {
            a = 1;
            b = 0;
            c = 0;
            d = 1;
            tx = 0;
            ty = 0;
        }

        private function ownCreateBox(sx: Number, sy: Number, r: Number, x: Number, y: Number): void {
            var cs: Number = Math.cos(r);
            var sn: Number = Math.sin(r);
            a = cs * sx;
            b = sn * sy;
            c = (-sn) * sx;
            d = cs * sy;
            tx = x;
            ty = y;
        }
    }
}
