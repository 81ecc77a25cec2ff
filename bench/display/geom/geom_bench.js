// The loops of GeomBench.ql over plain JavaScript classes with the same
// arithmetic: node geom_bench.js concat|add N prints the loop's result and
// the nanoseconds of its third run (the first two warm the JIT up).
'use strict';

class Point {
    constructor(x = 0, y = 0) { this.x = x; this.y = y; }
    add(v) { return new Point(this.x + v.x, this.y + v.y); }
}

class Matrix {
    constructor(a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0) {
        this.a = a; this.b = b; this.c = c; this.d = d; this.tx = tx; this.ty = ty;
    }
    concat(m) {
        const a = this.a, b = this.b, c = this.c, d = this.d, tx = this.tx, ty = this.ty;
        if (b == 0 && c == 0 && m.b == 0 && m.c == 0) {
            this.a = a * m.a; this.b = 0; this.c = 0; this.d = d * m.d;
            this.tx = tx * m.a + m.tx; this.ty = ty * m.d + m.ty;
        } else {
            this.a = a * m.a + b * m.c; this.b = 0 + (a * m.b + b * m.d);
            this.c = 0 + (c * m.a + d * m.c); this.d = d * m.d + c * m.b;
            this.tx = (tx * m.a + m.tx) + ty * m.c; this.ty = (ty * m.d + m.ty) + tx * m.b;
        }
    }
}

function concatLoop(n) {
    const m = new Matrix(1, 0, 0, 1, 0, 0);
    const step = new Matrix(1.0000001, 0.0000001, -0.0000001, 0.9999999, 0.5, -0.5);
    for (let i = 0; i < n; i++) m.concat(step);
    return m.a + m.tx;
}

function addLoop(n) {
    let p = new Point(0, 0);
    const step = new Point(0.5, -0.25);
    for (let i = 0; i < n; i++) p = p.add(step);
    return p.x + p.y;
}

const loop = process.argv[2] === 'add' ? addLoop : concatLoop;
const n = Number(process.argv[3] || 1000000);
let result = 0, ns = 0n;
for (let run = 0; run < 3; run++) {
    const start = process.hrtime.bigint();
    result = loop(n);
    ns = process.hrtime.bigint() - start;
}
console.log(String(result), String(ns));
