// The reference for the 2D geometry arithmetic: 16.16 products in BigInt,
// single-precision steps through Math.fround, ties-to-even rounding with
// saturation. Writes random cases with their expected results, one a line:
//   mul p q r | div x y r | pt M x y X Y | rect M r4 R4 | concat M1 M2 M |
//   inv M ok M'
// where M is a b c d tx ty isFloat (float elements as their bit patterns).
'use strict';
const fs = require('fs');

let seed = 0x5eed1234;
function rnd() { // mulberry32
  seed = (seed + 0x6D2B79F5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const randInt = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (xs) => xs[Math.floor(rnd() * xs.length)];

const f32 = new Float32Array(1), u32 = new Uint32Array(f32.buffer);
const bitsOf = (f) => { f32[0] = f; return u32[0]; };
const floatOf = (b) => { u32[0] = b; return f32[0]; };
const fr = Math.fround;

function sat(v) {
  if (Number.isNaN(v)) return 0;
  if (v >= 2147483648) return 2147483647;
  if (v < -2147483648) return -2147483648;
  return Math.trunc(v);
}
function roundEven(v) {
  if (!Number.isFinite(v)) return sat(v);
  const f = Math.floor(v), d = v - f;
  let r = d > 0.5 ? f + 1 : d < 0.5 ? f : (f % 2 === 0 ? f : f + 1);
  return sat(r);
}
const wrap = (v) => Number(BigInt.asIntN(32, BigInt(v)));
function fixedMul(p, q) {
  const prod = BigInt(p) * BigInt(q);
  return Number(BigInt.asIntN(32, (prod >> 16n) + ((prod >> 15n) & 1n)));
}
function fixedDiv(x, y) {
  if (x === 0) return 0;
  if (y === 0) return x > 0 ? 2147483647 : -2147483648;
  const q = (BigInt(x) << 17n) / BigInt(y);
  let h = q >> 1n;
  if (h >= 0n) h += q & 1n;
  return sat(Number(h));
}

// Matrices: {a, b, c, d, tx, ty, f} with numbers (floats already rounded).
function toFloatForm(m) {
  if (m.f) return m;
  return { a: fr(fr(m.a) * 2 ** -16), b: fr(fr(m.b) * 2 ** -16), c: fr(fr(m.c) * 2 ** -16),
           d: fr(fr(m.d) * 2 ** -16), tx: m.tx, ty: m.ty, f: 1 };
}
const noRot = (m) => (m.f ? bitsOf(m.b) === 0 && bitsOf(m.c) === 0 : m.b === 0 && m.c === 0);

function transformPoint(m, x, y) {
  if (m.f) {
    const fx = fr(x), fy = fr(y);
    if (noRot(m)) return [wrap(m.tx + roundEven(fr(m.a * fx))), wrap(m.ty + roundEven(fr(m.d * fy)))];
    return [wrap(m.tx + roundEven(fr(fr(m.a * fx) + fr(m.c * fy)))),
            wrap(m.ty + roundEven(fr(fr(m.b * fx) + fr(m.d * fy))))];
  }
  if (noRot(m)) return [wrap(fixedMul(m.a, x) + m.tx), wrap(fixedMul(m.d, y) + m.ty)];
  return [wrap(fixedMul(m.a, x) + fixedMul(m.c, y) + m.tx), wrap(fixedMul(m.d, y) + fixedMul(m.b, x) + m.ty)];
}
function deltaTransformFixed(m, x, y) {
  let rx = fixedMul(m.a, x); if (m.c !== 0) rx = wrap(rx + fixedMul(m.c, y));
  let ry = fixedMul(m.d, y); if (m.b !== 0) ry = wrap(ry + fixedMul(m.b, x));
  return [rx, ry];
}

const EMPTY = 0x7FFFFFF;
const emptyRect = () => [EMPTY, EMPTY, EMPTY, EMPTY];
function unionPoint(r, x, y) {
  if (r[0] === EMPTY) { r[0] = r[1] = x; r[2] = r[3] = y; return; }
  if (x < r[0]) r[0] = x; else if (x > r[1]) r[1] = x;
  if (y < r[2]) r[2] = y; else if (y > r[3]) r[3] = y;
}
function transformRect(m, r) {
  if (r[0] === EMPTY) return emptyRect();
  let out;
  if (!noRot(m)) {
    out = emptyRect();
    const corners = [[r[0], r[3]], [r[1], r[3]], [r[1], r[2]], [r[0], r[2]]];
    for (const [x, y] of corners) { const p = transformPoint(m, x, y); unionPoint(out, p[0], p[1]); }
  } else {
    let x0, x1, y0, y1;
    if (m.f) {
      x0 = roundEven(fr(fr(r[0]) * m.a)); x1 = roundEven(fr(fr(r[1]) * m.a));
      y0 = roundEven(fr(fr(r[2]) * m.d)); y1 = roundEven(fr(fr(r[3]) * m.d));
    } else {
      x0 = fixedMul(r[0], m.a); x1 = fixedMul(r[1], m.a); y0 = fixedMul(r[2], m.d); y1 = fixedMul(r[3], m.d);
    }
    out = [wrap(Math.min(x0, x1) + m.tx), wrap(Math.max(x0, x1) + m.tx),
           wrap(Math.min(y0, y1) + m.ty), wrap(Math.max(y0, y1) + m.ty)];
  }
  if (out[1] < out[0] || out[3] < out[2]) return emptyRect();
  return out;
}

function concat(m1, m2) {
  if (m1.f || m2.f) {
    const p = toFloatForm(m1), q = toFloatForm(m2);
    const t1x = fr(p.tx), t1y = fr(p.ty);
    if (noRot(p) && noRot(q))
      return { a: fr(p.a * q.a), b: 0, c: 0, d: fr(p.d * q.d), f: 1,
               tx: wrap(q.tx + roundEven(fr(q.a * t1x))), ty: wrap(q.ty + roundEven(fr(q.d * t1y))) };
    return { a: fr(fr(p.a * q.a) + fr(p.b * q.c)), b: fr(fr(p.a * q.b) + fr(p.b * q.d)),
             c: fr(fr(p.c * q.a) + fr(p.d * q.c)), d: fr(fr(p.c * q.b) + fr(p.d * q.d)), f: 1,
             tx: wrap(q.tx + roundEven(fr(fr(q.a * t1x) + fr(q.c * t1y)))),
             ty: wrap(q.ty + roundEven(fr(fr(q.b * t1x) + fr(q.d * t1y)))) };
  }
  const p = m1, q = m2;
  if (noRot(p) && noRot(q))
    return { a: fixedMul(p.a, q.a), b: 0, c: 0, d: fixedMul(p.d, q.d), f: 0,
             tx: wrap(fixedMul(p.tx, q.a) + q.tx), ty: wrap(fixedMul(p.ty, q.d) + q.ty) };
  return { a: wrap(fixedMul(p.a, q.a) + fixedMul(p.b, q.c)), b: wrap(fixedMul(p.a, q.b) + fixedMul(p.b, q.d)),
           c: wrap(fixedMul(p.c, q.a) + fixedMul(p.d, q.c)), d: wrap(fixedMul(p.c, q.b) + fixedMul(p.d, q.d)), f: 0,
           tx: wrap(fixedMul(p.ty, q.c) + fixedMul(p.tx, q.a) + q.tx),
           ty: wrap(fixedMul(p.tx, q.b) + fixedMul(p.ty, q.d) + q.ty) };
}

const identity = (f) => (f ? { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0, f: 1 }
                           : { a: 65536, b: 0, c: 0, d: 65536, tx: 0, ty: 0, f: 0 });
function invert(m) {
  const fail = [0, identity(m.f)];
  if (m.f) {
    const ftx = fr(m.tx), fty = fr(m.ty);
    if (m.b === 0 && m.c === 0) {
      if ((bitsOf(m.a) & 0x7F800000) === 0 || (bitsOf(m.d) & 0x7F800000) === 0) return fail;
      const a = fr(1 / m.a), d = fr(1 / m.d);
      return [1, { a, b: 0, c: 0, d, f: 1, tx: wrap(-roundEven(fr(a * ftx))), ty: wrap(-roundEven(fr(d * fty))) }];
    }
    const det = fr(fr(m.a * m.d) - fr(m.b * m.c));
    if (det === 0) return fail;
    const a = fr(m.d / det), b = fr(-m.b / det), c = fr(-m.c / det), d = fr(m.a / det);
    return [1, { a, b, c, d, f: 1, tx: wrap(-roundEven(fr(fr(a * ftx) + fr(c * fty)))),
                 ty: wrap(-roundEven(fr(fr(b * ftx) + fr(d * fty)))) }];
  }
  if (m.b === 0 && m.c === 0) {
    if (m.a === 0 || m.d === 0) return fail;
    const a = fixedDiv(65536, m.a), d = fixedDiv(65536, m.d);
    return [1, { a, b: 0, c: 0, d, f: 0, tx: wrap(-fixedMul(a, m.tx)), ty: wrap(-fixedMul(d, m.ty)) }];
  }
  let e = (Math.abs(m.a) | Math.abs(m.b) | Math.abs(m.c) | Math.abs(m.d)) >>> 0;
  if (e === 0) return fail;
  let f = 0;
  while (e < 2 ** 24) { f += 6; e = e * 64; }
  while (e < 2 ** 29) { f += 1; e = e * 2; }
  let h = 32 - 2 * f, det;
  if (h > 0) {
    const half = 1n << BigInt(h - 1);
    const ad = (BigInt(m.a) * BigInt(m.d) + half) >> BigInt(h);
    const bc = (BigInt(m.b) * BigInt(m.c) + half) >> BigInt(h);
    det = Number(BigInt.asIntN(32, ad - bc));
  } else {
    h = 0;
    det = Number(BigInt.asIntN(32, BigInt(m.a) * BigInt(m.d) - BigInt(m.b) * BigInt(m.c)));
  }
  if (det === 0) return fail;
  const s = 16 - h;
  const scaled = (v) => (s >= 0 ? Number(BigInt.asIntN(32, BigInt(v) << BigInt(s))) : v >> -s);
  const r = { a: fixedDiv(scaled(m.d), det), b: wrap(-fixedDiv(scaled(m.b), det)),
              c: wrap(-fixedDiv(scaled(m.c), det)), d: fixedDiv(scaled(m.a), det), f: 0 };
  const t = deltaTransformFixed(r, m.tx, m.ty);
  r.tx = wrap(-t[0]); r.ty = wrap(-t[1]);
  return [1, r];
}

// ---- Random inputs

function fixedElement() {
  switch (randInt(0, 5)) {
    case 0: return 0;
    case 1: return randInt(-0x20000, 0x20000);
    case 2: return randInt(-0x1000000, 0x1000000);
    case 3: return randInt(-2147483648, 2147483647);
    case 4: return pick([65536, -65536, 0x8000, -0x8000, 1, -1, 2147483647, -2147483648]);
    default: return randInt(-4000, 4000);
  }
}
function floatElement() {
  switch (randInt(0, 5)) {
    case 0: return 0;
    case 1: return fr((rnd() - 0.5) * 8);
    case 2: return fr((rnd() - 0.5) * 2e6);
    case 3: return fr((rnd() - 0.5) * 1e12);
    case 4: return fr(pick([1, -1, 0.5, -0.5, 0.25, 2, 1e-3, 1e-30, 1e-40]));
    default: return fr((rnd() - 0.5) * 0.01);
  }
}
function coordinate() {
  switch (randInt(0, 3)) {
    case 0: return randInt(-20000, 20000);
    case 1: return randInt(-2147483648, 2147483647);
    case 2: return pick([0, 1, -1, 3, -3, 2147483647, -2147483648]);
    default: return randInt(-200, 200);
  }
}
function randomMatrix(f) {
  const el = f ? floatElement : fixedElement;
  const m = { a: el(), b: el(), c: el(), d: el(), tx: coordinate(), ty: coordinate(), f };
  if (rnd() < 0.3) { m.b = 0; m.c = 0; }
  return m;
}
function randomRect() {
  if (rnd() < 0.05) return emptyRect();
  const x = [coordinate(), coordinate()].sort((p, q) => p - q);
  const y = [coordinate(), coordinate()].sort((p, q) => p - q);
  return [x[0], x[1], y[0], y[1]];
}
const enc = (m) => (m.f ? [bitsOf(m.a), bitsOf(m.b), bitsOf(m.c), bitsOf(m.d), m.tx, m.ty, 1]
                        : [m.a, m.b, m.c, m.d, m.tx, m.ty, 0]).join(' ');

// Other references reuse the arithmetic: node's require gives the module.
module.exports = { concat, enc, identity, fixedElement, floatElement, randInt, rnd, fr };
if (require.main === module) {
  const lines = [];
  const count = Number(process.argv[3] || 3000);
  for (let i = 0; i < count; ++i) {
    const p = fixedElement(), q = fixedElement();
    lines.push(`mul ${p} ${q} ${fixedMul(p, q)}`);
    const y = rnd() < 0.05 ? 0 : fixedElement();
    lines.push(`div ${p} ${y} ${fixedDiv(p, y)}`);
    for (const f of [0, 1]) {
      const m = randomMatrix(f), x = coordinate(), yy = coordinate();
      lines.push(`pt ${enc(m)} ${x} ${yy} ${transformPoint(m, x, yy).join(' ')}`);
      const r = randomRect();
      lines.push(`rect ${enc(m)} ${r.join(' ')} ${transformRect(m, r).join(' ')}`);
      const n = randomMatrix(rnd() < 0.2 ? 1 - f : f);
      lines.push(`concat ${enc(m)} ${enc(n)} ${enc(concat(m, n))}`);
      const [ok, inv] = invert(m);
      lines.push(`inv ${enc(m)} ${ok} ${enc(inv)}`);
    }
  }
  fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
}
