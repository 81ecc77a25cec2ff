// The geometry classes' operations on edge and pseudo-random inputs, in the
// order and with the arithmetic the script classes use, printed with
// String(x). The script case GeomDifferential does the same operations;
// both outputs must be GeomDifferential.out.
//   node geom.js > out.txt
'use strict';

class Point {
    constructor(x = 0, y = 0) { this.x = x; this.y = y; }
    get length() { return Math.sqrt(this.x * this.x + this.y * this.y); }
    add(v) { return new Point(this.x + v.x, this.y + v.y); }
    subtract(v) { return new Point(this.x - v.x, this.y - v.y); }
    offset(dx, dy) { this.x = this.x + dx; this.y = this.y + dy; }
    equals(p) { return p.x == this.x && p.y == this.y; }
    normalize(t) {
        const len = this.length;
        if (len > 0) { const k = t / len; this.x = this.x * k; this.y = this.y * k; }
    }
    toString() { return "(x=" + this.x + ", y=" + this.y + ")"; }
    static interpolate(p1, p2, f) { return new Point(p2.x + f * (p1.x - p2.x), p2.y + f * (p1.y - p2.y)); }
    static distance(p1, p2) { return p1.subtract(p2).length; }
    static polar(len, angle) { return new Point(len * Math.cos(angle), len * Math.sin(angle)); }
}

class Rectangle {
    constructor(x = 0, y = 0, w = 0, h = 0) { this.x = x; this.y = y; this.width = w; this.height = h; }
    set left(v) { this.width = this.width + (this.x - v); this.x = v; }
    get right() { return this.x + this.width; }
    set right(v) { this.width = v - this.x; }
    set top(v) { this.height = this.height + (this.y - v); this.y = v; }
    get bottom() { return this.y + this.height; }
    set bottom(v) { this.height = v - this.y; }
    isEmpty() { return this.width <= 0 || this.height <= 0; }
    inflate(dx, dy) {
        this.x = this.x - dx; this.width = this.width + 2 * dx;
        this.y = this.y - dy; this.height = this.height + 2 * dy;
    }
    contains(px, py) { return px >= this.x && px < this.x + this.width && py >= this.y && py < this.y + this.height; }
    containsRect(r) {
        const rr = r.x + r.width, rb = r.y + r.height, R = this.x + this.width, B = this.y + this.height;
        return r.x >= this.x && r.x < R && r.y >= this.y && r.y < B && rr > this.x && rr <= R && rb > this.y && rb <= B;
    }
    intersection(r) {
        const o = new Rectangle();
        if (this.isEmpty() || r.isEmpty()) return o;
        o.x = Math.max(this.x, r.x);
        o.y = Math.max(this.y, r.y);
        o.width = Math.min(this.x + this.width, r.x + r.width) - o.x;
        o.height = Math.min(this.y + this.height, r.y + r.height) - o.y;
        if (o.width <= 0 || o.height <= 0) { o.x = 0; o.y = 0; o.width = 0; o.height = 0; }
        return o;
    }
    intersects(r) {
        if (this.isEmpty() || r.isEmpty()) return false;
        const w = Math.min(this.x + this.width, r.x + r.width) - Math.max(this.x, r.x);
        const h = Math.min(this.y + this.height, r.y + r.height) - Math.max(this.y, r.y);
        return !(w <= 0 || h <= 0);
    }
    union(r) {
        if (this.isEmpty()) return new Rectangle(r.x, r.y, r.width, r.height);
        if (r.isEmpty()) return new Rectangle(this.x, this.y, this.width, this.height);
        const nx = Math.min(this.x, r.x), ny = Math.min(this.y, r.y);
        return new Rectangle(nx, ny, Math.max(this.x + this.width, r.x + r.width) - nx,
                             Math.max(this.y + this.height, r.y + r.height) - ny);
    }
    toString() { return "(x=" + this.x + ", y=" + this.y + ", w=" + this.width + ", h=" + this.height + ")"; }
}

class Matrix {
    constructor(a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0) { this.set(a, b, c, d, tx, ty); }
    set(a, b, c, d, tx, ty) { this.a = a; this.b = b; this.c = c; this.d = d; this.tx = tx; this.ty = ty; }
    clone() { return new Matrix(this.a, this.b, this.c, this.d, this.tx, this.ty); }
    concat(m) {
        const { a, b, c, d, tx, ty } = this;
        if (b == 0 && c == 0 && m.b == 0 && m.c == 0)
            this.set(a * m.a, 0, 0, d * m.d, tx * m.a + m.tx, ty * m.d + m.ty);
        else
            this.set(a * m.a + b * m.c, 0 + (a * m.b + b * m.d), 0 + (c * m.a + d * m.c), d * m.d + c * m.b,
                     (tx * m.a + m.tx) + ty * m.c, (ty * m.d + m.ty) + tx * m.b);
    }
    invert() {
        const { a, b, c, d, tx, ty } = this;
        if (b == 0 && c == 0) {
            const na = 1 / a, nd = 1 / d;
            this.set(na, 0, 0, nd, (-na) * tx, (-nd) * ty);
            return;
        }
        const det = a * d - b * c;
        if (det == 0) { this.set(1, 0, 0, 1, 0, 0); return; }
        const k = 1 / det;
        const na = d * k, nb = (-b) * k, nc = (-c) * k, nd = a * k;
        this.set(na, nb, nc, nd, -(na * tx + nc * ty), -(nb * tx + nd * ty));
    }
    createBox(sx, sy, r = 0, x = 0, y = 0) {
        const cs = Math.cos(r), sn = Math.sin(r);
        this.set(cs * sx, sn * sy, (-sn) * sx, cs * sy, x, y);
    }
    createGradientBox(w, h, r = 0, x = 0, y = 0) { this.createBox(w / 1638.4, h / 1638.4, r, x + w / 2, y + h / 2); }
    rotate(t) {
        const cs = Math.cos(t), sn = Math.sin(t), { a, b, c, d, tx, ty } = this;
        this.set(cs * a - sn * b, sn * a + cs * b, cs * c - sn * d, sn * c + cs * d, cs * tx - sn * ty, sn * tx + cs * ty);
    }
    translate(dx, dy) { this.tx = this.tx + dx; this.ty = this.ty + dy; }
    scale(sx, sy) {
        this.a = this.a * sx; this.b = this.b * sy; this.c = this.c * sx;
        this.d = this.d * sy; this.tx = this.tx * sx; this.ty = this.ty * sy;
    }
    transformPoint(p) {
        return new Point((this.a * p.x + this.c * p.y) + this.tx, (this.d * p.y + this.b * p.x) + this.ty);
    }
    deltaTransformPoint(p) { return new Point(this.a * p.x + this.c * p.y, this.d * p.y + this.b * p.x); }
    toString() {
        return "(a=" + this.a + ", b=" + this.b + ", c=" + this.c + ", d=" + this.d + ", tx=" + this.tx + ", ty=" + this.ty + ")";
    }
}

class ColorTransform {
    constructor(rm = 1, gm = 1, bm = 1, am = 1, ro = 0, go = 0, bo = 0, ao = 0) {
        this.rm = rm; this.gm = gm; this.bm = bm; this.am = am; this.ro = ro; this.go = go; this.bo = bo; this.ao = ao;
    }
    get color() { return ((this.ro | 0) << 16 | (this.go | 0) << 8 | (this.bo | 0)) >>> 0; }
    set color(c) {
        this.rm = 0; this.gm = 0; this.bm = 0;
        this.ro = (c >> 16) & 255; this.go = (c >> 8) & 255; this.bo = c & 255;
    }
    concat(s) {
        this.ao = this.ao + this.am * s.ao; this.am = this.am * s.am;
        this.ro = this.ro + this.rm * s.ro; this.rm = this.rm * s.rm;
        this.go = this.go + this.gm * s.go; this.gm = this.gm * s.gm;
        this.bo = this.bo + this.bm * s.bo; this.bm = this.bm * s.bm;
    }
    toString() {
        return "(redMultiplier=" + this.rm + ", greenMultiplier=" + this.gm + ", blueMultiplier=" + this.bm +
            ", alphaMultiplier=" + this.am + ", redOffset=" + this.ro + ", greenOffset=" + this.go +
            ", blueOffset=" + this.bo + ", alphaOffset=" + this.ao + ")";
    }
}

// ---- The operations (GeomDifferential.ql does the same, line for line)

const EDGES = [0, -0, 1, -1, 0.5, -2.5, 0.1, 1638.4, -7, 12.75, 0.001, 65535.75,
               NaN, Infinity, -Infinity, 3];
let seed = 20261218;
function next() {
    seed = (seed * 48271) % 2147483647;
    return seed / 2147483647 * 200 - 100;
}
function value(i, k) {
    return i < EDGES.length ? EDGES[(i + k * 5) % EDGES.length] : next();
}
// Angles: Math.sin and Math.cos of the two runtimes may differ in the last
// bit for other arguments, which is no concern of these classes.
const ANGLES = [0, 1, -7, 12.75, 0.75, Math.PI / 2, Math.PI, -Math.PI / 4, 0.5, 100, NaN, Infinity, 3, -0.25];
function angle(i, k) { return ANGLES[(i * 3 + k) % ANGLES.length]; }
function line(...values) { console.log(values.map(String).join(" ")); }

for (let i = 0; i < 216; i++) {
    const v = [];
    for (let k = 0; k < 8; k++) v.push(value(i, k));
    const p = new Point(v[0], v[1]), q = new Point(v[2], v[3]);
    line("p", p.add(q), p.subtract(q), p.length, Point.distance(p, q), Point.interpolate(p, q, v[4]),
         Point.polar(v[5], angle(i, 0)), p.equals(q), p.equals(new Point(v[0], v[1])));
    p.normalize(v[7]);
    q.offset(v[4], v[5]);
    line("n", p, q);

    const r = new Rectangle(v[0], v[1], v[2], v[3]), s = new Rectangle(v[4], v[5], v[6], v[7]);
    line("r", r.intersection(s), r.union(s), r.intersects(s), r.contains(v[4], v[5]), r.containsRect(s),
         r.isEmpty());
    r.inflate(v[6], v[7]);
    s.left = v[0];
    s.bottom = v[1];
    line("e", r, s, s.right);
    s.top = v[2];
    s.right = v[3];
    line("f", s);

    const m = new Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    const n = new Matrix(v[6], v[7], v[0], v[3], v[2], v[1]);
    const box = new Matrix(v[1], 0, 0, v[2], v[3], v[4]);
    const mn = m.clone();
    mn.concat(n);
    box.concat(new Matrix(v[5], 0, 0, v[6], v[7], v[0]));
    const inv = m.clone();
    inv.invert();
    const boxInv = box.clone();
    boxInv.invert();
    line("m", mn, box, inv, boxInv);
    const g = new Matrix();
    g.createGradientBox(v[0], v[1], angle(i, 1), v[3], v[4]);
    const rot = m.clone();
    rot.rotate(angle(i, 2));
    rot.scale(v[6], v[7]);
    rot.translate(v[0], v[1]);
    line("g", g, rot, m.transformPoint(q), m.deltaTransformPoint(q));

    const t = new ColorTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    const u = new ColorTransform(v[7], v[6], v[5], v[4], v[3], v[2], v[1], v[0]);
    const colour = t.color;
    t.concat(u);
    u.color = ((seed * 2 + 1) >>> 0);
    line("c", colour, t, u, u.color);
}
