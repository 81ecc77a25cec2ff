// Exact decimal arithmetic on doubles with BigInt, shared by the corpus
// generator and the table of expected differences.

const f64 = new Float64Array(1);
const u64 = new BigUint64Array(f64.buffer);

export function bitsOf(x) {
  f64[0] = x;
  if (Number.isNaN(x)) return '7ff8000000000000';
  return u64[0].toString(16).padStart(16, '0');
}

export function fromBits(hex) {
  u64[0] = BigInt('0x' + hex);
  return f64[0];
}

// x = m * 2^e with integer m, for finite x >= 0.
export function decompose(x) {
  f64[0] = x;
  const bits = u64[0] & 0x7fffffffffffffffn;
  const biased = Number(bits >> 52n);
  const fraction = bits & ((1n << 52n) - 1n);
  if (biased === 0) return { m: fraction, e: -1074 };
  return { m: fraction | (1n << 52n), e: biased - 1075 };
}

// A positive rational num/den.
function rationalOf(m, e) {
  return e >= 0 ? { num: m << BigInt(e), den: 1n } : { num: m, den: 1n << BigInt(-e) };
}

const pow10 = (n) => 10n ** BigInt(n);

// The exact decimal expansion of finite x > 0: x = 0.digits * 10^k. The
// listed differences ask for it several times a case: the last value's
// expansion is kept (callers only read it).
let lastExact = { x: NaN, result: null };
export function exactDecimal(x) {
  if (Math.abs(x) === lastExact.x) return lastExact.result;
  const result = expandExactly(x);
  lastExact = { x: Math.abs(x), result };
  return result;
}

function expandExactly(x) {
  const { m, e } = decompose(Math.abs(x));
  let digits;
  let k;
  if (e >= 0) {
    digits = (m << BigInt(e)).toString();
    k = digits.length;
  } else {
    // m / 2^-e = m * 5^-e / 10^-e
    digits = (m * 5n ** BigInt(-e)).toString();
    k = digits.length + e;
  }
  digits = digits.replace(/0+$/, '');
  return { digits, k };
}

// The digits of |x| as the shortest digit generator produces them, with the
// value treated as a 53-bit number: below the normal range the mantissa is
// normalised to 53 bits, so the gaps to the neighbours are narrower than the
// true ones. Returns { digits, k } with value 0.digits * 10^k.
export function shortest53(x) {
  let { m, e } = decompose(Math.abs(x));
  while (m < 1n << 52n) {
    m <<= 1n;
    e -= 1;
  }
  const inclusive = (m & 1n) === 0n;
  const unequal = m === 1n << 52n;
  // Everything scaled by 2^(2 - e) into integers: value V, gaps.
  const shift = BigInt(2 - e);
  const scaleDen = e < 2 ? 1n << shift : 1n;
  const V = e >= 2 ? m << BigInt(e) : m * 4n; // value * scaleDen (scaleDen = 2^(2-e))
  const high = e >= 2 ? 1n << BigInt(e - 1) : 2n; // 2^(e-1) * scaleDen
  const low = unequal ? (e >= 2 ? 1n << BigInt(e - 2) : 1n) : high;
  const { k } = exactDecimal(x);
  for (let n = 1; n < 800; n++) {
    // unit = 10^(k - n) in the scaled integers: unitNum / unitDen
    const p = k - n;
    const unitNum = p >= 0 ? pow10(p) * scaleDen : scaleDen;
    const unitDen = p >= 0 ? 1n : pow10(-p);
    // t = floor(V / unit) = floor(V * unitDen / unitNum)
    const t = (V * unitDen) / unitNum;
    const below = V * unitDen - t * unitNum; // (V - t*unit) * unitDen
    const above = unitNum - below; // ((t+1)*unit - V) * unitDen
    const lowOk = inclusive ? below <= low * unitDen : below < low * unitDen;
    const highOk = inclusive ? above <= high * unitDen : above < high * unitDen;
    if (!lowOk && !highOk) continue;
    let q = t;
    if (lowOk && highOk) q = 2n * below >= unitNum ? t + 1n : t;
    else if (highOk) q = t + 1n;
    let digits = q.toString();
    let kk = k;
    if (digits.length > n) kk += 1; // carried into a new digit
    digits = digits.replace(/0+$/, '');
    return { digits, k: kk };
  }
  throw new Error('shortest53: no digits');
}

// The decimal text of the integer part of an integral double.
export function integerText(x) {
  const { m, e } = decompose(Math.abs(x));
  return e >= 0 ? (m << BigInt(e)).toString() : (m >> BigInt(-e)).toString();
}

// |x| < 10^-p, exactly.
export function belowPowerOfTen(x, p) {
  const { m, e } = decompose(Math.abs(x));
  const r = rationalOf(m, e);
  return r.num * pow10(p) < r.den;
}

// The exact midpoint between x > 0 and the next double up, as decimal text.
export function midpointText(x) {
  const { m, e } = decompose(x);
  // (2m + 1) * 2^(e - 1)
  const n = 2n * m + 1n;
  const ee = e - 1;
  if (ee >= 0) return (n << BigInt(ee)).toString();
  const digits = (n * 5n ** BigInt(-ee)).toString().padStart(-ee + 1, '0');
  const point = digits.length + ee;
  return (digits.slice(0, point) + '.' + digits.slice(point)).replace(/0+$/, '');
}
