// Differential test of the VM's primitive conversions, typeof, strict and
// loose equality and relational comparison against this engine's:
//   node atoms.mjs path/to/atom_oracle [--seed N] [--count N]
// Generates a table of primitive values and of objects whose valueOf and
// toString give one of them, has the oracle convert each value and compare
// every pair, and checks each answer against the engine. The
// number texts and string-to-number parses follow the same list of
// deliberate differences as the number conversions (exceptions.mjs); any
// other difference fails the test.
import { commandLine, runOracle } from './driver.mjs';
import { formatExceptions, parseExceptions, whitespaceException } from './exceptions.mjs';
import { bitsOf } from './exact.mjs';

const { oracle, option } = commandLine('node atoms.mjs atom_oracle [--seed N] [--count N]');

// A small seeded generator (xorshift32), so that a failure can be repeated.
let state = option('--seed', 20261216) >>> 0 || 1;
const next = () => {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state;
};
const pick = (list) => list[next() % list.length];

// Each value is { v: the engine's value, req: its oracle line }.
const values = [];
const hex4 = (s) => [...Array(s.length).keys()].map((i) => s.charCodeAt(i).toString(16).padStart(4, '0')).join('');
const add = {
  undef: () => values.push({ v: undefined, req: 'u' }),
  nul: () => values.push({ v: null, req: 'n' }),
  bool: (b) => values.push({ v: b, req: b ? 'b1' : 'b0' }),
  int: (i) => values.push({ v: i, req: 'i' + i }),
  dbl: (d) => values.push({ v: d, req: 'd' + bitsOf(d) }),
  str: (s) => values.push({ v: s, req: 's' + (s.length ? hex4(s) : '~') }),
  // An object over the primitive value at index i.
  obj: (i) => {
    const inner = values[i].v;
    values.push({ v: { valueOf: () => inner, toString: () => String(inner) }, req: 'o' + i });
  },
};

add.undef();
add.nul();
add.bool(false);
add.bool(true);
const B28 = 2 ** 28;
for (const i of [0, 1, -1, 7, B28 - 1, -B28, B28, -B28 - 1, 2147483647, -2147483648]) add.int(i);
for (const d of [0, -0, 0.5, -1.5, 3, B28 - 1, B28, -B28, -B28 - 1, 2 ** 31, 2 ** 32 + 5, -(2 ** 32) - 0.5,
  2 ** 53, 2 ** 53 + 2, 1e21, 1e-7, 123.456, 1 / 3, Number.MAX_VALUE, Number.MIN_VALUE, NaN, Infinity, -Infinity,
  4294967295, 4294967296, -2147483649, 1e20]) add.dbl(d);
for (const s of ['', ' ', '0', '-0', '00', '1e3', '1e', '0x1A', '-0x1A', '0b101', '  12  ', '\t\n3\r', 'abc', 'ab',
  'a', '10', '9', 'Infinity', '-Infinity', ' Infinity x', 'NaN', '1.5', '.5', '5.', '+7', '\u00e9', '\u4e2d\u6587',
  '1_000', '1e1000', '-1e-1000', '\u00a012', '12\u3000', '4294967301', 'true', 'null', 'undefined', '0.1', '2147483648']) add.str(s);
// Random doubles of every magnitude, and random numeric-looking texts.
const f64 = new Float64Array(1);
const u32 = new Uint32Array(f64.buffer);
const count = option('--count', 200);
for (let k = 0; k < count; k++) {
  u32[0] = next();
  u32[1] = next();
  if (!Number.isNaN(f64[0])) add.dbl(f64[0]);
  const digits = '0123456789';
  let s = pick(['', '-', '+', ' ']);
  const n = 1 + (next() % 12);
  for (let i = 0; i < n; i++) s += pick([...digits, ...digits, '.', 'e', 'x', 'a', ' ']);
  add.str(s);
  add.int((next() % (2 * B28)) - B28);
}
// Objects over a spread of the primitives (every kind, the numeric texts,
// NaN, the signed zeros), two over the first so that distinct objects with
// one value meet.
const primitiveCount = values.length;
add.obj(0);
for (let i = 0; i < 60; i++) add.obj(i);
for (let k = 0; k < 20; k++) add.obj(next() % primitiveCount);

// An empty line ends the values; the pairs are compared after it.
const lines = runOracle(oracle, [...values.map((x) => x.req), '']);

// The engine's results, through the deliberate differences where they apply.
const hits = new Map();
const count1 = (id) => hits.set(id, (hits.get(id) ?? 0) + 1);
const isObject = (v) => typeof v === 'object' && v !== null;
const prim = (v) => (isObject(v) ? v.valueOf() : v);
function expectedNumber(v) {
  v = prim(v);
  if (typeof v !== 'string') return Number(v);
  const s = whitespaceException.map(v);
  if (s !== v) count1(whitespaceException.id);
  const rule = parseExceptions.find((e) => e.ops.includes('N') && e.applies(s, { op: 'N', s }));
  if (rule) count1(rule.id);
  return rule ? rule.expected(s, { op: 'N', s }) : Number(s);
}
function expectedString(v) {
  v = prim(v);
  if (typeof v !== 'number') return String(v);
  const c = { op: 'S', x: v };
  const rule = formatExceptions.find((e) => e.applies(c));
  if (rule) count1(rule.id);
  return rule ? rule.expected(c) : String(v);
}
const typeOf = (v) => (v === undefined ? 'undefined' : typeof v);

// The abstract equality comparison, with Strings converted to numbers as the
// engine's own conversion does after the deliberate differences (number(i)).
function looseEquals(i, j) {
  let a = values[i].v;
  let b = values[j].v;
  let na = numbers[i];
  let nb = numbers[j];
  for (;;) {
    const nullish = (v) => v === null || v === undefined;
    if (nullish(a) || nullish(b)) return nullish(a) && nullish(b);
    const ta = typeof a;
    const tb = typeof b;
    if (ta === tb) return a === b;
    if (ta === 'number' && tb === 'string') return a === nb;
    if (ta === 'string' && tb === 'number') return na === b;
    if (ta === 'boolean') [a, na] = [a ? 1 : 0, a ? 1 : 0];
    else if (tb === 'boolean') [b, nb] = [b ? 1 : 0, b ? 1 : 0];
    else if ((ta === 'string' || ta === 'number') && tb === 'object') b = b.valueOf();
    else if (ta === 'object' && (tb === 'string' || tb === 'number')) a = a.valueOf();
    else return false;
  }
}
const unitsOf = (s) => (s.length ? hex4(s) : '~');

const failures = [];
const show = (v) => (isObject(v) ? `object(${show(v.valueOf())})` : typeof v === 'string' ? JSON.stringify(v) :
  Object.is(v, -0) ? '-0' : String(v));
const numbers = values.map((x) => expectedNumber(x.v));
values.forEach((x, i) => {
  const [b, n, i32, s, t] = lines[i].split(' ');
  const want = [Boolean(x.v) ? 't' : 'f', bitsOf(numbers[i]), String(numbers[i] | 0), unitsOf(expectedString(x.v)), typeOf(x.v)];
  const got = [b, n, i32, s, t];
  const names = ['ToBoolean', 'ToNumber', 'ToInt32', 'ToString', 'typeof'];
  for (let k = 0; k < 5; k++) if (got[k] !== want[k]) failures.push(`${names[k]}(${show(x.v)}): got ${got[k]}, expected ${want[k]}`);
});
if (lines[values.length] !== 'pairs') {
  console.error('oracle output is out of step');
  process.exit(1);
}
let line = values.length + 1;
const letter = (r) => (r === undefined ? 'u' : r ? 't' : 'f');
for (let i = 0; i < values.length; i++) {
  for (let j = 0; j < values.length; j++) {
    const [eq, lt, leq] = lines[line++].split(' ');
    const a = values[i].v;
    const b = values[j].v;
    const pa = prim(a);
    const pb = prim(b);
    // The abstract relational comparison: undefined when either side is NaN.
    let less;
    if (typeof pa === 'string' && typeof pb === 'string') less = pa < pb;
    else if (Number.isNaN(numbers[i]) || Number.isNaN(numbers[j])) less = undefined;
    else less = numbers[i] < numbers[j];
    // Where no deliberate difference touches the operands, the engine's own
    // operators must say the same.
    const plain = (v, n) => typeof v !== 'string' || Object.is(Number(v), n) || (Number.isNaN(Number(v)) && Number.isNaN(n));
    const loose = looseEquals(i, j);
    if (plain(pa, numbers[i]) && plain(pb, numbers[j])) {
      const engine = a < b ? true : a >= b ? false : undefined;
      if (letter(engine) !== letter(less)) failures.push(`model disagrees with the engine for ${show(a)} < ${show(b)}`);
      if (loose !== (a == b)) failures.push(`model disagrees with the engine for ${show(a)} == ${show(b)}`);
    }
    if (leq !== letter(loose)) failures.push(`${show(a)} == ${show(b)}: got ${leq}, expected ${letter(loose)}`);
    if (eq !== letter(a === b)) failures.push(`${show(a)} === ${show(b)}: got ${eq}, expected ${letter(a === b)}`);
    if (lt !== letter(less)) failures.push(`${show(a)} < ${show(b)}: got ${lt}, expected ${letter(less)}`);
  }
}

console.log(`${values.length} values, ${values.length ** 2} pairs, ${failures.length} unexplained differences`);
for (const [id, n] of hits) console.log(`  ${String(n).padStart(7)}  ${id}`);
for (const f of failures.slice(0, 40)) console.log('FAIL ' + f);
if (failures.length > 40) console.log(`… and ${failures.length - 40} more`);
process.exit(failures.length ? 1 : 0);
