// Differential test of Date's arithmetic, text forms and parser, and of the
// Math statics, against Node.js: a generated table of instants, fields,
// setter calls, date texts and operands, answered by date_oracle under the
// same TZ and compared with Node's own results.
//   node dates.mjs path/to/date_oracle [--seed N] [--scale N]
// Node's zone data hold what this engine's model of local time does not:
// local mean time, double summer time and changed standard offsets. Cases
// at such instants are left out of the comparison (inModel). The deliberate
// differences, each with the result it prescribes:
//   - the text forms have their own layouts, built here from Node's fields;
//   - a local time given twice by the switch back from daylight saving
//     means the later instant (standard time), where Node takes the earlier;
//   - Math.round is floor(x + 0.5): its zero is always +0;
//   - Math.pow of a 32-bit integer exponent multiplies (binaryPower);
//   - the parser reads only its own forms (fixed tables below).
// Exits 1 on any other difference.
import { spawnSync } from 'node:child_process';

const args = process.argv.slice(2);
const oracle = args[0];
if (!oracle) {
  console.error('usage: node dates.mjs date_oracle [--seed N] [--scale N]');
  process.exit(2);
}
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const scale = option('--scale', 1);
let state = option('--seed', 20261217) >>> 0;
const rnd = () => {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (list) => list[int(0, list.length - 1)];

const f64 = new Float64Array(1);
const u64 = new BigUint64Array(f64.buffer);
const bitsOf = (x) => {
  f64[0] = x;
  return Number.isNaN(x) ? '7ff8000000000000' : u64[0].toString(16).padStart(16, '0');
};
const fromBits = (hex) => {
  u64[0] = BigInt('0x' + hex);
  return f64[0];
};
const units = (s) => (s.length === 0 ? '~' : [...s].map((c) => c.charCodeAt(0).toString(16).padStart(4, '0')).join(''));
const show = (x) => (Object.is(x, -0) ? '-0' : String(x));

let failures = 0;
let compared = 0;
const fail = (what, got, want) => {
  if (failures++ < 40) console.error(`${process.env.TZ}: ${what}: got ${got}, want ${want}`);
};

function run(tz, requests) {
  const input = requests.join('\n') + '\n';
  const r = spawnSync(oracle, [], { input, encoding: 'utf8', maxBuffer: 1 << 30, env: { ...process.env, TZ: tz } });
  if (r.status !== 0) {
    console.error(`${oracle} failed: ${r.status} ${r.signal ?? ''}\n${r.stderr}`);
    process.exit(1);
  }
  return r.stdout.split('\n');
}

// ---- The engine's model of a zone: the standard offset of now, plus one
// hour while daylight saving is in effect.
const standardEast = () => {
  const y = new Date().getFullYear();
  return Math.min(-new Date(y, 0, 1).getTimezoneOffset(), -new Date(y, 6, 1).getTimezoneOffset());
};
const inModel = (t) => {
  const east = -new Date(t).getTimezoneOffset();
  return east === standardEast() || east === standardEast() + 60;
};

const DAYS = 'SunMonTueWedThuFriSat';
const MONTHS = 'JanFebMarAprMayJunJulAugSepOctNovDec';
const two = (n) => String(Math.floor(n / 10) % 10) + String(n % 10);
function forms(t) {
  if (Number.isNaN(t)) return Array(7).fill('Invalid Date');
  const d = new Date(t);
  const wd = DAYS.substr(3 * d.getDay(), 3), mo = MONTHS.substr(3 * d.getMonth(), 3);
  const off = -d.getTimezoneOffset();
  const zone = `GMT${off >= 0 ? '+' : '-'}${two(Math.floor(Math.abs(off) / 60))}${two(Math.abs(off) % 60)}`;
  const h = d.getHours(), h12 = h === 0 || h === 12 ? 12 : h > 12 ? h - 12 : h;
  const hms = `${two(h)}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const hms12 = `${two(h12)}:${two(d.getMinutes())}:${two(d.getSeconds())} ${h < 12 ? 'A' : 'P'}M`;
  const date = `${wd} ${mo} ${d.getDate()} ${d.getFullYear()}`;
  const u = `${DAYS.substr(3 * d.getUTCDay(), 3)} ${MONTHS.substr(3 * d.getUTCMonth(), 3)} ${d.getUTCDate()} ` +
    `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} ${d.getUTCFullYear()} UTC`;
  return [`${wd} ${mo} ${d.getDate()} ${hms} ${zone} ${d.getFullYear()}`, date, `${hms} ${zone}`,
    `${date} ${hms12}`, date, hms12, u];
}
function fields(t) {
  const d = new Date(t);
  return [d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(), d.getUTCMinutes(),
    d.getUTCSeconds(), d.getUTCMilliseconds(), d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(),
    d.getMinutes(), d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset(), d.getTime()];
}

// Node's reading of a local time, or the later instant where the local time
// occurs twice (the engine's reading).
const laterReading = (t) => (Number.isNaN(t) ? t : (new Date(t + 3600000).getTimezoneOffset() > new Date(t).getTimezoneOffset() &&
  fields(t + 3600000).slice(8, 16).join() === fields(t).slice(8, 16).join() ? t + 3600000 : t));

// ---- Instants: a spread over 1900 .. 2100, the far ends, leap days and the
// edges of daylight saving found by scanning Node's zone.
function instants() {
  const list = [0, -1, 1, 8.64e15, -8.64e15, 8.64e15 - 1, 951782400000, 951868800000, -2203891200000,
    4107542400000, 1709164800000, -2077660800000, 13574563200000, 2147483647000, 2147483648000, -2147483648000,
    -2147483649000, 1294229045000];
  for (let i = 0; i < 400 * scale; i++) list.push(int(-2208988800, 4102444800) * 1000 + int(0, 999));
  for (let i = 0; i < 40 * scale; i++) list.push(int(-8.64e12, 8.64e12) * 1000);
  for (const year of [1918, 1960, 1975, 2011, 2024, 2037, 2038, 2050, 2099]) {
    let prev = new Date(Date.UTC(year, 0, 1)).getTimezoneOffset();
    for (let t = Date.UTC(year, 0, 1); t < Date.UTC(year + 1, 0, 1); t += 3600000) {
      const now = new Date(t).getTimezoneOffset();
      if (now !== prev) for (const d of [-3600001, -3600000, -1800000, -1, 0, 1, 1800000, 3600000]) list.push(t + d);
      prev = now;
    }
  }
  return list;
}

function checkZone(tz) {
  process.env.TZ = tz;
  const ts = instants().filter(inModel);
  const answers = run(tz, ts.map((t) => `f ${bitsOf(t)}`));
  ts.forEach((t, i) => {
    const parts = answers[i].split('|');
    const want = fields(t);
    for (let k = 0; k < 18; k++) {
      compared++;
      const got = fromBits(parts[k]);
      if (!Object.is(got, want[k]) && !(Number.isNaN(got) && Number.isNaN(want[k])))
        fail(`field ${k} of ${t}`, show(got), show(want[k]));
    }
    const text = forms(t);
    for (let k = 0; k < 7; k++) {
      compared++;
      if (parts[18 + k] !== text[k]) fail(`form ${k} of ${t}`, parts[18 + k], text[k]);
    }
  });

  // Fields to time values, in UTC and in local time.
  const fieldCases = [];
  const field = () => pick([() => int(-30, 30), () => int(-1000, 1000) + rnd(), () => pick([NaN, Infinity, -Infinity, -0, 0.5, -0.5, 99.5])])();
  for (let i = 0; i < 500 * scale; i++) {
    const year = pick([() => int(1900, 2100), () => int(0, 99), () => pick([-1, -0, 99.5, 100, 275760, 275761, -271821, -271822]), () => int(-3000, 3000)])();
    const f = [year, int(-15, 25), int(-40, 70), int(-30, 50), int(-100, 100), int(-100, 100), int(-2000, 2000)];
    if (rnd() < 0.2) f[int(0, 6)] = field();
    fieldCases.push(f.slice(0, int(2, 7)));
  }
  for (const year of [2011, 2050, 1960]) for (let d = 1; d <= 31; d++) for (const m of [2, 3, 9, 10]) for (const h of [0, 1, 2, 3]) fieldCases.push([year, m, d, h, 30]);
  const full = (f) => [...f, ...[0, 0, 1, 0, 0, 0, 0].slice(f.length)];
  const requests = [];
  for (const f of fieldCases) {
    requests.push(`m 1 ${full(f).map(bitsOf).join(' ')}`);
    requests.push(`m 0 ${full(f).map(bitsOf).join(' ')}`);
  }
  const made = run(tz, requests);
  fieldCases.forEach((f, i) => {
    const utc = Date.UTC(...f), local = new Date(...f).getTime();
    compared += 2;
    const gotUtc = fromBits(made[2 * i]), gotLocal = fromBits(made[2 * i + 1]);
    if (!Object.is(gotUtc, utc) && !(Number.isNaN(gotUtc) && Number.isNaN(utc))) fail(`Date.UTC(${f.map(show)})`, gotUtc, utc);
    if (!Number.isNaN(local) && !inModel(local)) return;
    const want = laterReading(local);
    if (!Object.is(gotLocal, want) && !(Number.isNaN(gotLocal) && Number.isNaN(want))) fail(`new Date(${f.map(show)})`, gotLocal, want);
  });

  // The setters, local and UTC, with as many values as each one names.
  const setters = [['setFullYear', 3], ['setMonth', 2], ['setDate', 1], ['setHours', 4], ['setMinutes', 3], ['setSeconds', 2], ['setMilliseconds', 1]];
  const setCases = [];
  for (let i = 0; i < 600 * scale; i++) {
    const t = rnd() < 0.1 ? NaN : pick(ts);
    const k = int(1, 7), utc = rnd() < 0.5;
    const n = int(1, setters[k - 1][1]);
    const values = [];
    for (let j = 0; j < n; j++) values.push(k === 1 && j === 0 ? int(1900, 2100) : rnd() < 0.1 ? int(-1000, 1000) : int(-3, 40));
    setCases.push({ t, field: utc ? -k : k, values });
  }
  const set = run(tz, setCases.map((c) => `s ${bitsOf(c.t)} ${c.field} ${c.values.map(bitsOf).join(' ')}`));
  setCases.forEach((c, i) => {
    const [name] = setters[Math.abs(c.field) - 1];
    const d = new Date(c.t);
    const want0 = d[c.field < 0 ? name.replace('set', 'setUTC') : name](...c.values);
    if (!Number.isNaN(want0) && !inModel(want0)) return;
    const want = c.field < 0 ? want0 : laterReading(want0);
    const got = fromBits(set[i]);
    compared++;
    if (!Object.is(got, want) && !(Number.isNaN(got) && Number.isNaN(want)))
      fail(`new Date(${c.t}).${name}${c.field < 0 ? '(UTC)' : ''}(${c.values})`, got, want);
  });

  // The parser on its own text forms, and on fixed texts.
  const parseCases = [];
  for (const t of ts) {
    if (Number.isNaN(t) || new Date(t).getFullYear() < 1900 || new Date(t).getFullYear() > 9999) continue;
    const text = forms(t);
    const d = new Date(t);
    const second = Math.floor(t / 1000) * 1000;
    const midnight = laterReading(new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime());
    const local = laterReading(new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()).getTime());
    parseCases.push([text[0], second], [text[1], midnight], [text[2], NaN], [text[3], local], [text[4], midnight],
      [text[5], NaN], [text[6], second]);
  }
  const L = (...f) => new Date(...f).getTime();
  parseCases.push(
    ['1/5/2011', L(2011, 0, 5)], ['1/5/05', L(1905, 0, 5)], ['1/5/2011 1:04 PM', L(2011, 0, 5, 13, 4)],
    ['1/5/2011 12:30 AM', L(2011, 0, 5, 0, 30)], ['1/5/2011 12:30 PM', L(2011, 0, 5, 12, 30)],
    ['Jan 5 2011 GMT', L(2011, 0, 5)], ['Jan 5 2011 UTC', Date.UTC(2011, 0, 5)],
    ['Jan 5 2011 10:00 UTC+0200', Date.UTC(2011, 0, 5, 8)], ['Jan 5 2011 10:00 GMT-5', Date.UTC(2011, 0, 5, 15)],
    ['Wed, Jan 5, 2011', L(2011, 0, 5)], ['5 Jan 2011 13:04:05', L(2011, 0, 5, 13, 4, 5)],
    ['Sat Feb 29 2000', L(2000, 1, 29)], ['Jan 5 1969', L(1969, 0, 5)],
    ['January 5 2011', NaN], ['Wednesday Jan 5 2011', NaN], ['Jan 5 2011 1:00 pm', NaN], ['Jan 5 2011 utc', NaN],
    ['Jan 5 2011 Z', NaN], ['2011-01-05', NaN], ['Jan 5', NaN], ['', NaN], ['1/5', NaN], ['Jan 5 2011 13:00 PM', NaN],
    ['Jan 5 2011 +0100 +0200', NaN], ['1/5/6/2011', NaN], ['Jan 5 2011 2012', NaN], ['2011x Jan 5', NaN],
    ['Jan 5 2011 \u00e9t\u00e9', NaN], ['Jan 5 2011 1:2:3:4', NaN]);
  const parsed = run(tz, parseCases.map(([s]) => `p ${units(s)}`));
  parseCases.forEach(([s, want], i) => {
    if (!Number.isNaN(want) && !inModel(want)) return;
    const got = fromBits(parsed[i]);
    compared++;
    if (!Object.is(got, want) && !(Number.isNaN(got) && Number.isNaN(want))) fail(`parse "${s}"`, got, want);
  });
}

// The power function's own rule for 32-bit integer exponents of a finite
// base: binary powering (dividing for negative exponents, and the accurate
// routine once that underflows); undefined where it does not apply.
function binaryPower(x, y) {
  if (!Number.isFinite(x) || !Number.isInteger(y) || y < -2147483648 || y >= 2147483648 || y === 0) return undefined;
  let result = 1, d = x;
  let bits = BigInt(Math.abs(y));
  while (bits) {
    if (bits & 1n) {
      if (y > 0) result *= d;
      else {
        result /= d;
        if (result === 0 && d !== 0) return Math.pow(x, y);
      }
    }
    d *= d;
    bits >>= 1n;
  }
  return result;
}

// ---- Math: the C library's functions against Node's; the transcendental
// ones may differ by one unit in the last place (Node has its own library).
function checkMath() {
  const special = [NaN, 0, -0, Infinity, -Infinity, 5e-324, -5e-324, 2.2250738585072014e-308, 1.1125369292536007e-308,
    0.5, -0.5, 1, -1, 2.5, -2.5, 1.5, -1.5, 0.49999999999999994, -0.49999999999999994, 4503599627370497,
    -4503599627370497, 9007199254740993, 1e300, -1e300, 1e-300, Math.PI, -Math.PI / 2, 710, -745, 2, 3, -3, 0.1];
  const operands = [...special];
  for (let i = 0; i < 200 * scale; i++) operands.push(pick([() => (rnd() - 0.5) * 20, () => (rnd() - 0.5) * 1e6, () => rnd() * 1e-310, () => (rnd() - 0.5) * 2])());
  const exact = ['abs', 'ceil', 'floor', 'round', 'sqrt'];
  const inexact = ['acos', 'asin', 'atan', 'cos', 'exp', 'log', 'sin', 'tan'];
  const cases = [];
  for (const x of operands) for (const f of [...exact, ...inexact]) cases.push([f, x, 0]);
  for (let i = 0; i < 300 * scale; i++) cases.push(['atan2', pick(operands), pick(operands)], ['pow', pick(operands), pick(operands)]);
  for (const x of special) for (const y of special) cases.push(['atan2', x, y], ['pow', x, y]);
  const answers = run('UTC', cases.map(([f, x, y]) => `M ${f} ${bitsOf(x)} ${bitsOf(y)}`));
  const ulps = (a, b) => {
    f64[0] = a; const ia = BigInt.asIntN(64, u64[0]);
    f64[0] = b; const ib = BigInt.asIntN(64, u64[0]);
    const d = ia - ib;
    return d < 0n ? -d : d;
  };
  cases.forEach(([f, x, y], i) => {
    let want = f === 'atan2' || f === 'pow' ? Math[f](x, y) : Math[f](x);
    if (f === 'round' && Object.is(want, -0)) want = 0;
    if (f === 'pow') want = binaryPower(x, y) ?? want;
    const got = fromBits(answers[i]);
    compared++;
    if (Number.isNaN(got) && Number.isNaN(want)) return;
    if (Object.is(got, want)) return;
    if (!exact.includes(f) && Number.isFinite(got) && Number.isFinite(want) && Math.sign(got) === Math.sign(want) && ulps(got, want) <= 1n) return;
    fail(`Math.${f}(${show(x)}${f === 'atan2' || f === 'pow' ? ', ' + show(y) : ''})`, show(got), show(want));
  });
}

for (const tz of ['UTC', 'America/New_York', 'Europe/Berlin']) checkZone(tz);
checkMath();
if (failures) {
  console.error(`${failures} differences in ${compared} comparisons`);
  process.exit(1);
}
console.log(`dates and Math: ${compared} comparisons agree with Node.js`);
