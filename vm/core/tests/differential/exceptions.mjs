// The deliberate differences between the VM's number conversions and the
// reference engine, each with the exact result the VM must give instead.
// A difference that no entry explains is a defect.
//
// Formatting entries receive { op, x, mode, prec, radix }; parsing entries the
// text (after the white-space mapping of the first parse entry) and the
// operation's extra arguments.
import { exactDecimal, shortest53, integerText, belowPowerOfTen } from './exact.mjs';

// White space of the VM's parsers.
const WS = '[\\t\\n\\v\\f\\r \\u2000-\\u200b\\u2028\\u2029\\u205f\\u3000]';
const re = (source, flags = '') => new RegExp(source, flags);
const sign = (x) => (x < 0 ? '-' : '');
const exponentText = (e) => (e > 0 ? 'e+' + e : 'e' + e);

// The digits of the shortest text as the VM's generator chooses them, with
// k such that the value is 0.digits * 10^k.
function shortestDigits(x) {
  if (Math.abs(x) < 2.2250738585072014e-308) return shortest53(x);
  const [mantissa, e] = Math.abs(x).toExponential().split('e');
  let digits = mantissa.replace('.', '');
  let k = Number(e) + 1;
  const exact = exactDecimal(x).digits;
  if (exact.length === digits.length + 1 && exact.endsWith('5')) {
    // Halfway between two shortest candidates: the upper one.
    const up = (BigInt(exact.slice(0, -1)) + 1n).toString();
    if (up.length > digits.length) k += 1;
    digits = up.replace(/0+$/, '');
  }
  return { digits, k };
}

// The shortest text's layout: plain below 1e21 and down to 1e-6, otherwise an
// exponent; from 1e21 on at most 15 significant digits.
function shortestText(x) {
  const { digits: d, k } = shortestDigits(x);
  const n = d.length;
  let t;
  if (k > 21) t = d[0] + (n > 1 ? '.' + d.slice(1, 15) : '') + exponentText(k - 1);
  else if (k >= n) t = d + '0'.repeat(k - n);
  else if (k > 0) t = d.slice(0, k) + '.' + d.slice(k);
  else if (k > -6) t = '0.' + '0'.repeat(-k) + d;
  else t = d[0] + (n > 1 ? '.' + d.slice(1) : '') + exponentText(k - 1);
  return sign(x) + t;
}

// Texts of the digit generator: finite values other than 32-bit integers.
const isShortestCase = (c) => c.op === 'S' && Number.isFinite(c.x) && !(Number.isInteger(c.x) && Math.abs(c.x) < 2 ** 31);

export const formatExceptions = [
  {
    id: 'shortest-ties-up',
    text: 'toString picks the upper of two equally near shortest digit strings, not the even one',
    applies: (c) => {
      if (!isShortestCase(c) || Math.abs(c.x) < 2.2250738585072014e-308) return false;
      const digits = Math.abs(c.x).toExponential().split('e')[0].replace('.', '');
      const exact = exactDecimal(c.x).digits;
      return exact.length === digits.length + 1 && exact.endsWith('5');
    },
    expected: (c) => shortestText(c.x),
  },
  {
    id: 'shortest-cut-at-15',
    text: 'toString of values of 1e21 and above writes at most 15 significant digits, cut, not rounded',
    applies: (c) => isShortestCase(c) && Math.abs(c.x) >= 1e21 &&
      String(c.x).replace(/e.*/, '').replace(/[-.]/g, '').length > 15,
    expected: (c) => shortestText(c.x),
  },
  {
    id: 'shortest-subnormal-53-bits',
    text: 'toString below the normal range gives the digits of a 53-bit value with the same leading bits',
    applies: (c) => c.op === 'S' && c.x !== 0 && Math.abs(c.x) < 2.2250738585072014e-308,
    expected: (c) => shortestText(c.x),
  },
  {
    id: 'fixed-large-in-full',
    text: 'toFixed of values of 1e21 and above writes every integer digit and the decimals',
    applies: (c) => c.op === 'M' && c.mode === 1 && Number.isFinite(c.x) && Math.abs(c.x) >= 1e21,
    expected: (c) => sign(c.x) + integerText(c.x) + (c.prec > 0 ? '.' + '0'.repeat(c.prec) : ''),
  },
  {
    id: 'fixed-below-last-decimal',
    text: 'toFixed(P) of a value below 10^-P gives zero: no rounding by a digit beyond the last decimal',
    applies: (c) => c.op === 'M' && c.mode === 1 && c.x !== 0 && Number.isFinite(c.x) && belowPowerOfTen(c.x, c.prec),
    expected: (c) => sign(c.x) + '0' + (c.prec > 0 ? '.' + '0'.repeat(c.prec) : ''),
  },
  {
    id: 'precision-carry-keeps-layout',
    text: 'toPrecision whose rounding carries into a new leading digit keeps the layout and decimals of the unrounded value (99.99 with 3 gives 100.0)',
    applies: (c) => {
      if (c.op !== 'M' || c.mode !== 2 || c.x === 0 || !Number.isFinite(c.x)) return false;
      const e = exactDecimal(c.x).k - 1;
      const rounded = Number(Math.abs(c.x).toExponential(c.prec - 1).split('e')[1]);
      return rounded === e + 1 && e < c.prec;
    },
    expected: (c) => {
      const e = exactDecimal(c.x).k - 1;
      const p = c.prec;
      if (e >= 0) return sign(c.x) + '1' + '0'.repeat(e + 1) + (p - 1 - e > 0 ? '.' + '0'.repeat(p - 1 - e) : '');
      if (e === -1) return sign(c.x) + '1.' + '0'.repeat(p);
      return sign(c.x) + '0.' + '0'.repeat(-e - 2) + '1' + '0'.repeat(p);
    },
  },
  {
    id: 'precision-small-without-exponent',
    text: 'toPrecision of values below 1e-6 writes the leading zeros instead of an exponent',
    applies: (c) => c.op === 'M' && c.mode === 2 && c.x !== 0 && Number.isFinite(c.x) &&
      exactDecimal(c.x).k - 1 < -6,
    expected: (c) => {
      const [mantissa, e] = Math.abs(c.x).toExponential(c.prec - 1).split('e');
      return sign(c.x) + '0.' + '0'.repeat(-Number(e) - 1) + mantissa.replace('.', '');
    },
  },
  {
    id: 'exponential-truncates',
    text: 'toExponential cuts the digits instead of rounding them, and writes no exponent when it is 0',
    applies: (c) => c.op === 'M' && c.mode === 3 && c.x !== 0 && Number.isFinite(c.x),
    expected: (c) => {
      const { digits, k } = exactDecimal(c.x);
      const d = digits.padEnd(c.prec + 1, '0');
      const e = k - 1;
      return sign(c.x) + d[0] + (c.prec > 0 ? '.' + d.slice(1, c.prec + 1) : '') + (e !== 0 ? exponentText(e) : '');
    },
  },
  {
    id: 'radix-integer-part',
    text: 'toString(radix) writes the exact digits of the integer part only',
    applies: (c) => c.op === 'R' && Number.isFinite(c.x) && !(Number.isInteger(c.x) && Math.abs(c.x) < 2 ** 53),
    expected: (c) => (Math.abs(c.x) < 1 ? '0' : sign(c.x) + BigInt(integerText(c.x)).toString(c.radix)),
  },
];

// The white space of the VM differs from the engine's: U+00A0, U+FEFF,
// U+1680 and U+202F are not white space, U+200B is. Parse cases containing
// them are compared with the engine's result on the text with the first four
// replaced by a non-space character and U+200B by a space.
export const whitespaceException = {
  id: 'parse-white-space-set',
  text: 'white space is 9-13, 32, U+2000-U+200B, U+2028, U+2029, U+205F, U+3000 only',
  map: (s) => s.replace(/[\u00a0\ufeff\u1680\u202f]/g, '#').replace(/\u200b/g, ' '),
};

// The integer parse as the VM performs it, with the accumulation in doubles.
function accumulate(s, radix) {
  const m = s.match(re(`^${WS}*([+-]?)([^]*)$`));
  let body = m[2];
  let r = radix;
  if (body.length >= 2 && body[0] === '0' && (body[1] === 'x' || body[1] === 'X')) {
    if (r === 0 || r === 16) {
      body = body.slice(2);
      r = 16;
    }
  } else if (r === 0) {
    r = 10;
  }
  if (r < 2 || r > 36) return { sum: NaN, radix: r };
  let sum = 0;
  let digits = 0;
  for (const ch of body) {
    const v = parseInt(ch, 36);
    if (!(v < r)) break;
    sum = sum * r + v;
    digits++;
  }
  if (digits === 0) return { sum: NaN, radix: r };
  return { sum: m[1] === '-' ? -sum : sum, radix: r };
}

export const parseExceptions = [
  {
    id: 'number-exponent-without-digits',
    text: 'Number() reads an exponent mark without digits as exponent 0 ("1e" is 1), unless a sign ends the text',
    ops: ['N'],
    applies: (s) => {
      const m = s.match(re(`^${WS}*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))[eE]([+-]?)(${WS}*)$`));
      return m !== null && (m[2] === '' || m[3].length > 0);
    },
    expected: (s) => Number(s.match(re(`^${WS}*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))`))[1]),
  },
  {
    id: 'number-infinity-then-space',
    text: 'Number() accepts "Infinity" followed by white space and anything, and white space between sign and "Infinity"',
    ops: ['N'],
    applies: (s) => re(`^${WS}*[+-]?${WS}*Infinity(${WS}[^]*)?$`).test(s),
    expected: (s) => (s.match(re(`^${WS}*-`)) ? -Infinity : Infinity),
  },
  {
    id: 'number-signed-hex',
    text: 'Number() accepts a sign before a 0x number ("-0x1F" is -31)',
    ops: ['N'],
    applies: (s) => re(`^${WS}*[+-]0[xX][0-9a-fA-F]+${WS}*$`).test(s),
    expected: (s) => {
      const m = s.match(re(`^${WS}*([+-])0[xX]([0-9a-fA-F]+)`));
      const v = parseInt(m[2], 16);
      return m[1] === '-' ? -v : v;
    },
  },
  {
    id: 'number-no-binary-octal',
    text: 'Number() has no 0b and 0o forms',
    ops: ['N'],
    applies: (s) => re(`^${WS}*0[bBoO]`).test(s),
    expected: () => NaN,
  },
  {
    id: 'parsefloat-infinity-word',
    text: 'parseFloat() accepts "Infinity" only when white space or the end follows it, and allows white space after the sign',
    ops: ['F'],
    applies: (s) => re(`^${WS}*[+-]?${WS}*Infinity`).test(s),
    expected: (s) => {
      const m = s.match(re(`^${WS}*([+-]?)${WS}*Infinity([^]*)$`));
      if (m[2] !== '' && !re(`^${WS}`).test(m[2])) return NaN;
      return m[1] === '-' ? -Infinity : Infinity;
    },
  },
  {
    id: 'parsefloat-exponent-sign-at-end',
    text: 'parseFloat() fails when an exponent sign is the last character of the text ("1e+")',
    ops: ['F'],
    applies: (s) => re(`^${WS}*[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)[eE][+-]$`).test(s),
    expected: () => NaN,
  },
  {
    id: 'parseint-double-accumulation',
    text: 'parseInt() beyond 2^53 in a radix that is not a power of two keeps the value accumulated in doubles',
    ops: ['I'],
    applies: (s, c) => {
      const { sum, radix } = accumulate(s, c.radix);
      return Math.abs(sum) >= 2 ** 53 && (radix & (radix - 1)) !== 0;
    },
    expected: (s, c) => accumulate(s, c.radix).sum,
  },
];
