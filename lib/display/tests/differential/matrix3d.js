// The operations of the script case Matrix3DDifferential, written again in
// single precision (Math.fround after each step, in the order the player's
// 3D matrices take them), and compared with that case's expected output:
// lines whose label starts with "~" went through sin, cos or atan2 and may
// differ by one unit in the last place of a float; every other line must be
// equal digit for digit. When the gl-matrix package can be loaded, products,
// inversions, rotations and transformed points are also checked against it,
// within a relative 1e-4 (it rounds only when it stores). Numbers are
// compared by value.
//   node matrix3d.js Matrix3DDifferential.out
'use strict';
const fs = require('fs');
const f = Math.fround;

let seed = 20250101;
function next(range) {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647 * 2 * range - range;
}

const identity = () => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const at = (m, r, c) => m[4 * c + r];

// A × B.
function mul(A, B) {
    const out = new Array(16);
    for (let c = 0; c < 4; c++)
        for (let r = 0; r < 4; r++) {
            let s = 0;
            for (let k = 0; k < 4; k++) s = f(s + f(at(A, r, k) * at(B, k, c)));
            out[4 * c + r] = s;
        }
    return out;
}

function translation(x, y, z) {
    const m = identity();
    m[12] = x; m[13] = y; m[14] = z;
    return m;
}

function scaling(x, y, z) {
    const m = identity();
    m[0] = x; m[5] = y; m[10] = z;
    return m;
}

// Gauss-Jordan with partial pivoting: the largest candidate bubbled up,
// equal values keeping the earlier row.
function invert(m) {
    const a = [];
    for (let i = 0; i < 4; i++) {
        a.push([]);
        for (let j = 0; j < 4; j++) a[i][j] = m[4 * j + i];
        for (let j = 0; j < 4; j++) a[i][4 + j] = i == j ? 1 : 0;
    }
    for (let k = 0; k < 4; k++) {
        for (let r = 3; r > k; r--)
            if (Math.abs(a[r][k]) > Math.abs(a[r - 1][k])) [a[r], a[r - 1]] = [a[r - 1], a[r]];
        if (a[k][k] == 0) return null;
        for (let r = k + 1; r < 4; r++) {
            const factor = f(a[r][k] / a[k][k]);
            if (factor == 0) continue;
            for (let j = k; j < 8; j++) a[r][j] = f(a[r][j] - f(factor * a[k][j]));
        }
    }
    for (let k = 3; k >= 0; k--) {
        const reciprocal = f(1 / a[k][k]);
        for (let j = 0; j < 8; j++) a[k][j] = f(a[k][j] * reciprocal);
        for (let r = k - 1; r >= 0; r--) {
            const factor = a[r][k];
            if (factor == 0) continue;
            for (let j = 0; j < 8; j++) a[r][j] = f(a[r][j] - f(factor * a[k][j]));
        }
    }
    const out = new Array(16);
    for (let i = 0; i < 4; i++)
        for (let j = 0; j < 4; j++) out[4 * j + i] = a[i][4 + j];
    return out;
}

function minor3(m, r, c) {
    const rows = [0, 1, 2, 3].filter(i => i != r), cols = [0, 1, 2, 3].filter(i => i != c);
    const e = (i, j) => at(m, rows[i], cols[j]);
    const t0 = f(e(0, 0) * f(f(e(1, 1) * e(2, 2)) - f(e(1, 2) * e(2, 1))));
    const t1 = f(e(0, 1) * f(f(e(1, 0) * e(2, 2)) - f(e(1, 2) * e(2, 0))));
    const t2 = f(e(0, 2) * f(f(e(1, 0) * e(2, 1)) - f(e(1, 1) * e(2, 0))));
    return f(f(t0 - t1) + t2);
}

function determinant(m) {
    if (m[3] == 0 && m[7] == 0 && m[11] == 0) {
        const d3 = f(f(f(m[0] * f(f(m[5] * m[10]) - f(m[9] * m[6]))) - f(m[4] * f(f(m[1] * m[10]) - f(m[9] * m[2])))) +
                     f(m[8] * f(f(m[1] * m[6]) - f(m[5] * m[2]))));
        return f(m[15] * d3);
    }
    let d = 0;
    for (let c = 0; c < 4; c++) d = f(d + f(f((c & 1 ? -1 : 1) * at(m, 0, c)) * minor3(m, 0, c)));
    return d;
}

// The rotation about a unit axis, in double precision, entries rounded.
function axisAngle(radians, x, y, z) {
    const c = Math.cos(radians), s = Math.sin(radians), t = 1 - c;
    return [f(c + t * x * x), f(t * x * y + s * z), f(t * x * z - s * y), 0,
            f(t * x * y - s * z), f(c + t * y * y), f(t * y * z + s * x), 0,
            f(t * x * z + s * y), f(t * y * z - s * x), f(c + t * z * z), 0, 0, 0, 0, 1];
}

function normalised(v) {
    let [x, y, z] = [f(v[0]), f(v[1]), f(v[2])];
    const sq = f(f(f(x * x) + f(y * y)) + f(z * z));
    if (sq == 0) return [x, y, z];
    const len = f(Math.sqrt(sq));
    return [f(x / len), f(y / len), f(z / len)];
}

function rotation(degrees, axis, pivot, appending) {
    const [x, y, z] = normalised(axis);
    if (!pivot) return axisAngle(degrees * 0.017453292519943295, x, y, z);
    const radians = appending ? f(degrees) * 0.017453292519943295 : degrees * 0.01745329238474369;
    const p = pivot.map(f);
    return mul(mul(translation(p[0], p[1], p[2]), axisAngle(radians, x, y, z)),
               translation(f(0 - p[0]), f(0 - p[1]), f(0 - p[2])));
}

function transform4(m, v) {
    const [x, y, z] = [f(v[0]), f(v[1]), f(v[2])];
    const row = i => f(m[12 + i] + f(f(f(m[i] * x) + f(m[4 + i] * y)) + f(m[8 + i] * z)));
    return [row(0), row(1), row(2), row(3)];
}

const randomMatrix = () => Array.from({length: 16}, (_, i) => f(next(4) + (i % 5 == 0 ? 10 : 0)));
const randomVector = range => [next(range), next(range), next(range), next(range)];
const join = a => a.map(String).join(' ');

// The perspective of a new PerspectiveProjection with that field of view
// (degrees): the focal length and the matrix toMatrix3D shows.
function projection(degrees) {
    const fov = degrees * 3.141592653589793 / 180;
    const e = Math.cos(fov / 2) / Math.sin(fov / 2);
    const f4 = f(1000 * e);
    const shown = new Array(16).fill(0);
    shown[0] = f(0.25 * f(1000 * f(e)));
    shown[5] = f(0.25 * f(1000 * f(e * 1000 / 1000)));
    shown[10] = 1;
    shown[11] = 1;
    return {fieldOfView: fov * 180 / 3.141592653589793, focalLength: f(f4 / 4), shown};
}

const lines = [];
const gl = [];
for (let i = 0; i < 4; i++) {
    const a = randomMatrix(), b = randomMatrix();
    lines.push('append ' + join(mul(b, a)));
    lines.push('prepend ' + join(mul(a, b)));
    gl.push(['product', a, b, mul(b, a)]);
    lines.push('determinant ' + determinant(a));
    const inv = invert(a);
    lines.push('invert ' + (inv != null) + ' ' + join(inv || a));
    gl.push(['invert', a, inv]);
    const v = randomVector(50);
    const tv = transform4(a, v);
    lines.push('transformVector ' + join(tv));
    gl.push(['transform', a, v, tv]);
    lines.push('deltaTransformVector ' + join(tv.map((x, k) => f(x - a[12 + k]))));
    let t = a.slice();
    const [x, y, z] = [f(next(100)), f(next(100)), f(next(100))];
    t[12] = f(x + t[12]); t[13] = f(y + t[13]); t[14] = f(z + t[14]);
    t = mul(t, translation(f(next(100)), f(next(100)), f(next(100))));
    t = mul(scaling(f(next(3)), f(next(3)), f(next(3))), t);
    t = mul(t, scaling(f(next(3)), f(next(3)), f(next(3))));
    lines.push('translate scale ' + join(t));
}
for (let i = 0; i < 4; i++) {
    let r = identity();
    const d1 = next(360), axis1 = randomVector(1);
    r = mul(rotation(d1, axis1, null, true), r);
    const d2 = next(360), axis2 = randomVector(1);
    r = mul(r, rotation(d2, axis2, null, false));
    lines.push('~rotate ' + join(r));
    gl.push(['rotate', d1, axis1, d2, axis2, r]);
    let p = identity();
    const [x, y, z] = [f(next(10)), f(next(10)), f(next(10))];
    p[12] = f(x + p[12]); p[13] = f(y + p[13]); p[14] = f(z + p[14]);
    const d3 = next(360), axis3 = randomVector(1), pivot3 = randomVector(20);
    p = mul(rotation(d3, axis3, pivot3, true), p);
    const d4 = next(360), axis4 = randomVector(1), pivot4 = randomVector(20);
    p = mul(p, rotation(d4, axis4, pivot4, false));
    lines.push('~rotate about pivot ' + join(p));
    lines.push('~rotated vector ' + join(transform4(p, randomVector(30))));
    const q = invert(p);
    lines.push('~rotated inverse ' + (q != null) + ' ' + join(q || p));
}
for (let i = 0; i < 4; i++) {
    const pr = projection(90 + next(80));
    lines.push('~focalLength ' + pr.fieldOfView + ' ' + pr.focalLength);
    const shown = pr.shown.slice();
    const [tx, ty] = [f(next(5)), f(next(5))];
    shown[12] = f(tx + shown[12]); shown[13] = f(ty + shown[13]); shown[14] = f(0 + shown[14]);
    lines.push('~toMatrix3D ' + join(shown));
    const w = randomVector(100);
    w[2] = 300 + next(200);
    const X = transform4(shown, w), k = f(1 / X[3]);
    lines.push('~projectVector ' + join([f(k * X[0]), f(k * X[1]), f(k * X[2]), X[3]]));
    const verts = [];
    for (let j = 0; j < 6; j++) verts.push(j % 3 == 2 ? 300 + next(200) : next(100));
    const projected = [], uvts = [0, 0, 0, 0, 0, 0], out = [];
    for (let j = 0; j < 2; j++) {
        const [x, y, z] = [f(verts[3 * j]), f(verts[3 * j + 1]), f(verts[3 * j + 2])];
        const row = c => f(f(f(f(shown[c] * x) + f(shown[4 + c] * y)) + f(shown[8 + c] * z)) + f(shown[12 + c] * 1));
        const [PX, PY, , PW] = [row(0), row(1), row(2), row(3)];
        projected.push(f(PX / PW), f(PY / PW));
        uvts[3 * j + 2] = 1 / PW;
        const e = shown;
        const [dx, dy, dz] = [verts[3 * j], verts[3 * j + 1], verts[3 * j + 2]];
        for (let c = 0; c < 3; c++) out.push(((e[c] * dx + e[4 + c] * dy) + e[8 + c] * dz) + e[12 + c]);
    }
    lines.push('~projectVectors ' + join(projected) + ' ' + join(uvts));
    lines.push('~transformVectors ' + join(out));
}

// ---- The comparison

function floatUlp(x) {
    const v = Math.abs(f(x));
    if (v == 0 || !isFinite(v)) return 1.401298464324817e-45;
    const e = Math.floor(Math.log2(v));
    return Math.max(Math.pow(2, e - 23), 1.401298464324817e-45);
}

const expected = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(l => l.length);
let failures = 0;
if (expected.length != lines.length) {
    console.log(`line count: expected ${expected.length}, computed ${lines.length}`);
    failures++;
}
for (let i = 0; i < Math.min(expected.length, lines.length); i++) {
    const want = expected[i], got = lines[i];
    if (want == got) continue;
    const loose = want.startsWith('~');
    const w = want.split(' '), g = got.split(' ');
    let same = w.length == g.length;
    for (let k = 0; same && k < w.length; k++) {
        if (w[k] == g[k]) continue;
        const a = Number(w[k]), b = Number(g[k]);
        // The same double may be written with a last digit that differs
        // where two shortest forms are equally near.
        if (a == b) continue;
        if (!loose) {
            same = false;
            break;
        }
        // Two roundings of a trigonometric result: one float ulp apart,
        // and values derived from them (1 / W) within as much relatively.
        same = !isNaN(a) && !isNaN(b) &&
               Math.abs(a - b) <= Math.max(floatUlp(a), floatUlp(b)) * Math.max(1, Math.abs(a) / Math.abs(f(a)));
    }
    if (!same) {
        console.log(`line ${i + 1}:\n  case:  ${want}\n  node:  ${got}`);
        failures++;
    }
}

let glm = null;
try {
    glm = require('gl-matrix');
} catch (e) {
    console.log('gl-matrix not found: second reference skipped');
}
if (glm) {
    const {mat4, vec4} = glm;
    const near = (a, b) => a.length == b.length &&
        Array.from(a).every((x, k) => Math.abs(x - b[k]) <= 1e-4 * Math.max(1, Math.abs(x)));
    for (const c of gl) {
        let ok = true;
        if (c[0] == 'product') {
            const out = mat4.create();
            mat4.multiply(out, mat4.clone(c[2]), mat4.clone(c[1]));
            ok = near(out, c[3]);
        } else if (c[0] == 'invert') {
            const out = mat4.create();
            ok = (mat4.invert(out, mat4.clone(c[1])) != null) == (c[2] != null) && (!c[2] || near(out, c[2]));
        } else if (c[0] == 'transform') {
            const out = vec4.create();
            vec4.transformMat4(out, vec4.fromValues(c[2][0], c[2][1], c[2][2], 1), mat4.clone(c[1]));
            ok = near(out, c[3]);
        } else if (c[0] == 'rotate') {
            const r1 = mat4.create(), r2 = mat4.create(), out = mat4.create();
            mat4.fromRotation(r1, c[1] * Math.PI / 180, c[2].slice(0, 3));
            mat4.fromRotation(r2, c[3] * Math.PI / 180, c[4].slice(0, 3));
            mat4.multiply(out, r1, r2);
            ok = near(out, c[5]);
        }
        if (!ok) {
            console.log('gl-matrix disagrees on ' + c[0] + ': ' + JSON.stringify(c));
            failures++;
        }
    }
}
if (failures) {
    console.log(`${failures} difference(s)`);
    process.exit(1);
}
console.log(`${lines.length} lines agree` + (glm ? `, and ${gl.length} checks with gl-matrix` : ''));
