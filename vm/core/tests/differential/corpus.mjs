// Generates the corpus of the differential test: doubles of every class for
// the formatting operations and texts for the three parsers. Deterministic
// for a given seed.
import { fromBits, bitsOf, midpointText } from './exact.mjs';

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function generateCorpus(seed = 20261216, scale = 1) {
  const rnd = mulberry32(seed);
  const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
  const pick = (list) => list[int(0, list.length - 1)];
  const hex = (n) => {
    let s = '';
    for (let i = 0; i < n; i++) s += '0123456789abcdef'[int(0, 15)];
    return s;
  };
  const next = (x) => fromBits((BigInt('0x' + bitsOf(x)) + 1n).toString(16).padStart(16, '0'));
  const prev = (x) => fromBits((BigInt('0x' + bitsOf(x)) - 1n).toString(16).padStart(16, '0'));

  // ---- Doubles
  const doubles = [];
  const add = (x) => {
    doubles.push(x);
    if (x !== 0) doubles.push(-x);
  };
  for (const x of [0, -0, 1, 0.1, 0.5, 1.5, 2.5, 123.456, 1.005, 0.3 + 0.0, 0.1 + 0.2, 99.99, 999000, 9.6, 96,
    0.000123, 1e21, 1e20, 1e-6, 1e-7, 1.5e-7, 1.234e-6, 2 ** 53, 2 ** 53 + 2, 2 ** 31, 2 ** 31 - 1, 2 ** 32,
    Number.MAX_VALUE, Number.MIN_VALUE, 2.2250738585072014e-308, 2.225073858507201e-308, 5e-324 * 3,
    1.2345678901234567e25, 0.0009, 0.00009, 0.096, 0.999, 9.995, 0.5e-20, 4.35, 1.45, 0.15, 8.345]) {
    add(x);
  }
  const n = Math.round(4000 * scale);
  for (let i = 0; i < n; i++) {
    add(int(0, 2 ** 31)); // small integers
    add(int(0, 2 ** 53) * 2 ** int(0, 20)); // large integers, some above 2^53
    add(int(1, 99999) / 10 ** int(1, 6)); // decimal fractions
    add(int(1, 2 ** 20) / 2 ** int(1, 30)); // binary fractions, exact halves
    add(fromBits('3' + hex(15))); // around 1
    add(fromBits(pick(['0', '1', '2', '3', '4', '5', '6', '7']) + hex(15)) || 1); // any magnitude
    add(fromBits('000' + hex(13)) || 5e-324); // subnormals
    add(10 ** int(-323, 308)); // powers of ten
    const p = 10 ** int(-30, 30);
    add(next(p));
    add(prev(p));
    add((int(0, 999) + 0.5) / 10 ** int(0, 4)); // halfway in decimal
    add(Number((int(1, 9999) + 0.5).toString() + 'e' + int(-30, 30)));
  }

  const cases = [];
  for (const x of doubles) {
    const b = bitsOf(x);
    cases.push({ op: 'S', x, req: `S ${b}` });
    const modes = [
      [1, int(0, 20)],
      [1, int(0, 4)],
      [2, int(1, 21)],
      [2, int(1, 6)],
      [3, int(0, 20)],
      [3, int(0, 4)],
    ];
    for (const [mode, prec] of modes) cases.push({ op: 'M', x, mode, prec, req: `M ${b} ${mode} ${prec}` });
    const radix = int(2, 36);
    cases.push({ op: 'R', x, radix, req: `R ${b} ${radix}` });
  }

  // ---- Texts
  const texts = [];
  const ws = [' ', '\t', '\n', '\r', '\v', '\f', '\u2000', '\u2005', '\u200a', '\u2028', '\u2029', '\u205f',
    '\u3000', '\u00a0', '\ufeff', '\u1680', '\u202f', '\u200b'];
  const junk = ['', '', '', 'x', 'abc', 'px', '.', '.5', 'e', 'e5', 'E+', '+', '-', ' 1', '\u00e9', '%'];
  const decorate = (s) => {
    let t = s;
    if (rnd() < 0.15) t = pick(ws) + t;
    if (rnd() < 0.15) t = t + pick(ws);
    if (rnd() < 0.2) t = t + pick(junk);
    return t;
  };
  for (const t of ['', ' ', '  \t ', '12', ' 12 ', '12abc', '0x1F', '-0x1F', '+0x1f', '0X1f', '1e5', '1E-5', '.5',
    '5.', '.', '1e', '1e+', '1e-', '1e- ', '1e+ ', 'Infinity', '-Infinity', '+Infinity', 'infinity', 'Infinity x',
    'Infinityx', '- Infinity', '-  Infinity ', '1.5e3.7', '1.2.3', '1..2', 'ff', 'z', '-12px', ' -12px', '010',
    '0b101', '0o17', '0x', '0x-1', '-0', '-0x0', '1e400', '1e-400', '1e99999999999', '1e-99999999999',
    '0e99999999999', '12345678901234567890e400', '+', '-', '+-1', '--1', '1_000', '0x1F.5', '00x1F', 'e5',
    '.e1', '-.5', '+.5e-3', '1e+5x', '0.0000001', '4.9406564584124654e-324', '2.4703282292062328e-324',
    '2.4703282292062327e-324', '1.7976931348623158e308', '1.7976931348623159e308', '\u00a012', '12\u00a0',
    '\u200b12', '12\u200b', '\ufeff1']) {
    texts.push(t);
  }
  for (let i = 0; i < n; i++) {
    const x = pick(doubles);
    if (!Number.isFinite(x)) continue;
    texts.push(decorate(String(x)));
    texts.push(decorate(x.toExponential(int(0, 20)).replace('e+', pick(['e+', 'e', 'E', 'E+']))));
    texts.push(decorate(x.toPrecision(int(1, 21))));
    if (Math.abs(x) < 1e21) texts.push(decorate(x.toFixed(int(0, 20))));
    const ax = Math.abs(x);
    if (ax > 0 && ax < Number.MAX_VALUE) {
      // Exact midpoints between neighbours, and texts just above and below them.
      const mid = midpointText(ax);
      texts.push(mid);
      texts.push(mid + (mid.includes('.') ? '' : '.') + '0'.repeat(int(0, 30)) + '1');
      const cut = mid.replace('.', '').length > 20 ? mid.slice(0, mid.length - int(1, 10)) : mid;
      texts.push(cut);
      texts.push(mid + 'e' + int(-5, 5));
    }
    texts.push(decorate(int(0, 9) + '.' + hex(int(1, 40)).replace(/[a-f]/g, () => String(int(0, 9))) +
      'e' + int(-340, 310)));
    texts.push(decorate('0x' + hex(int(1, 20))));
    texts.push(decorate(pick(['', '-', '+']) + hex(int(1, 16))));
    texts.push(decorate(pick(['', '-', '+']) + String(int(0, 2 ** 31)) + String(int(0, 2 ** 31))));
  }
  // Digit strings far beyond any buffer: correctly rounded whatever their length.
  for (let i = 0; i < 20; i++) {
    const digits = Array.from({ length: 10000 }, () => String(int(0, 9))).join('');
    texts.push(digits);
    texts.push('0.' + digits);
    texts.push(digits.slice(0, 30) + '.' + digits + 'e-' + int(0, 400));
    const mid = midpointText(fromBits('3' + hex(15)));
    texts.push(mid + '0'.repeat(10000) + (i % 2 ? '1' : ''));
    texts.push('0.' + '0'.repeat(int(300, 400)) + digits.slice(0, int(1, 900)));
  }

  for (const t of texts) {
    const units = t.length === 0 ? '~' : Array.from({ length: t.length }, (_, j) =>
      t.charCodeAt(j).toString(16).padStart(4, '0')).join('');
    cases.push({ op: 'N', s: t, req: `N ${units}` });
    cases.push({ op: 'F', s: t, req: `F ${units}` });
    const radix = pick([0, 0, 10, 16, 2, 8, 36, int(2, 36), 1, 37]);
    cases.push({ op: 'I', s: t, radix, req: `I ${units} ${radix}` });
  }
  return cases;
}
