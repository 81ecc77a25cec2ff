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

        // The row and column copies act on rows and columns 0 to 2 of the
        // 3x3 form (the third row fixed at 0, 0, 1); any other index does
        // nothing, the vector not even examined. w is never touched.
        [API("674")]
        public function copyRowTo(row: uint, vector3D: Vector3D): void {
            if (row == 0) {
                vector3D.x = a;
                vector3D.y = c;
                vector3D.z = tx;
            } else if (row == 1) {
                vector3D.x = b;
                vector3D.y = d;
                vector3D.z = ty;
            } else if (row == 2) {
                vector3D.x = 0;
                vector3D.y = 0;
                vector3D.z = 1;
            }
        }

        [API("674")]
        public function copyColumnTo(column: uint, vector3D: Vector3D): void {
            if (column == 0) {
                vector3D.x = a;
                vector3D.y = b;
                vector3D.z = 0;
            } else if (column == 1) {
                vector3D.x = c;
                vector3D.y = d;
                vector3D.z = 0;
            } else if (column == 2) {
                vector3D.x = tx;
                vector3D.y = ty;
                vector3D.z = 1;
            }
        }

        [API("674")]
        public function copyRowFrom(row: uint, vector3D: Vector3D): void {
            if (row == 0) {
                var x0: Number = vector3D.x, y0: Number = vector3D.y, z0: Number = vector3D.z;
                a = x0;
                c = y0;
                tx = z0;
            } else if (row == 1) {
                var x1: Number = vector3D.x, y1: Number = vector3D.y, z1: Number = vector3D.z;
                b = x1;
                d = y1;
                ty = z1;
            }
        }

        [API("674")]
        public function copyColumnFrom(column: uint, vector3D: Vector3D): void {
            var x: Number, y: Number;
            if (column == 0) {
                x = vector3D.x;
                y = vector3D.y;
                a = x;
                b = y;
            } else if (column == 1) {
                x = vector3D.x;
                y = vector3D.y;
                c = x;
                d = y;
            } else if (column == 2) {
                x = vector3D.x;
                y = vector3D.y;
                tx = x;
                ty = y;
            }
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
