// Number arithmetic on typed fields: the n-body simulation of five planets,
// its bodies in a Vector.<Body>, a million steps.
class Body {
    public var x: Number, y: Number, z: Number;
    public var vx: Number, vy: Number, vz: Number;
    public var mass: Number;
    public function Body(x: Number, y: Number, z: Number, vx: Number, vy: Number, vz: Number, mass: Number) {
        this.x = x; this.y = y; this.z = z;
        this.vx = vx; this.vy = vy; this.vz = vz;
        this.mass = mass;
    }
}
const PI: Number = 3.141592653589793;
const SOLAR_MASS: Number = 4 * PI * PI;
const DAYS: Number = 365.24;
function system(): Vector.<Body> {
    var list: Array = [
        new Body(0, 0, 0, 0, 0, 0, SOLAR_MASS),
        new Body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
                 1.66007664274403694e-03 * DAYS, 7.69901118419740425e-03 * DAYS, -6.90460016972063023e-05 * DAYS,
                 9.54791938424326609e-04 * SOLAR_MASS),
        new Body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
                 -2.76742510726862411e-03 * DAYS, 4.99852801234917238e-03 * DAYS, 2.30417297573763929e-05 * DAYS,
                 2.85885980666130812e-04 * SOLAR_MASS),
        new Body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
                 2.96460137564761618e-03 * DAYS, 2.37847173959480950e-03 * DAYS, -2.96589568540237556e-05 * DAYS,
                 4.36624404335156298e-05 * SOLAR_MASS),
        new Body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
                 2.68067772490389322e-03 * DAYS, 1.62824170038242295e-03 * DAYS, -9.51592254519715870e-05 * DAYS,
                 5.15138902046611451e-05 * SOLAR_MASS)
    ];
    var b: Vector.<Body> = new Vector.<Body>();
    for (var k: int = 0; k < list.length; k++) b.push(list[k]);
    var px: Number = 0, py: Number = 0, pz: Number = 0;
    for (var i: int = 0; i < b.length; i++) {
        var o: Body = b[i];
        px += o.vx * o.mass; py += o.vy * o.mass; pz += o.vz * o.mass;
    }
    var sun: Body = b[0];
    sun.vx = -px / SOLAR_MASS; sun.vy = -py / SOLAR_MASS; sun.vz = -pz / SOLAR_MASS;
    return b;
}
function advance(b: Vector.<Body>, dt: Number): void {
    var n: int = b.length;
    for (var i: int = 0; i < n; i++) {
        var bi: Body = b[i];
        for (var j: int = i + 1; j < n; j++) {
            var bj: Body = b[j];
            var dx: Number = bi.x - bj.x, dy: Number = bi.y - bj.y, dz: Number = bi.z - bj.z;
            var d2: Number = dx * dx + dy * dy + dz * dz;
            var mag: Number = dt / (d2 * Math.sqrt(d2));
            bi.vx -= dx * bj.mass * mag; bi.vy -= dy * bj.mass * mag; bi.vz -= dz * bj.mass * mag;
            bj.vx += dx * bi.mass * mag; bj.vy += dy * bi.mass * mag; bj.vz += dz * bi.mass * mag;
        }
    }
    for (var k: int = 0; k < n; k++) {
        var o: Body = b[k];
        o.x += dt * o.vx; o.y += dt * o.vy; o.z += dt * o.vz;
    }
}
function energy(b: Vector.<Body>): Number {
    var e: Number = 0;
    for (var i: int = 0; i < b.length; i++) {
        var bi: Body = b[i];
        e += 0.5 * bi.mass * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz);
        for (var j: int = i + 1; j < b.length; j++) {
            var bj: Body = b[j];
            var dx: Number = bi.x - bj.x, dy: Number = bi.y - bj.y, dz: Number = bi.z - bj.z;
            e -= bi.mass * bj.mass / Math.sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}
var bodies: Vector.<Body> = system();
print(energy(bodies).toFixed(9));
for (var step: int = 0; step < 1000000; step++) advance(bodies, 0.01);
print(energy(bodies).toFixed(9));
