// Differential test of the VM's + operator on tagged values against this
// engine's:
//   node add.mjs path/to/add_oracle [--seed N] [--count N]
// Generates primitive values (the int-atom range edges among them) and
// objects whose valueOf and toString give one of them, has the oracle add
// every ordered pair and checks each sum against the engine's. Number texts
// inside concatenations follow the list of deliberate formatting
// differences (exceptions.mjs); any other difference fails the test.
import { commandLine, runOracle } from './driver.mjs';
import { formatExceptions } from './exceptions.mjs';
import { bitsOf } from './exact.mjs';

const { oracle, option } = commandLine('node add.mjs add_oracle [--seed N] [--count N]');

let state = option('--seed', 20261217) >>> 0 || 1;
const next = () => {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state;
};

const values = [];
const hex4 = (s) => [...Array(s.length).keys()].map((i) => s.charCodeAt(i).toString(16).padStart(4, '0')).join('');
const units = (s) => (s.length ? hex4(s) : '~');
const add = {
  undef: () => values.push({ v: undefined, req: 'u' }),
  nul: () => values.push({ v: null, req: 'n' }),
  bool: (b) => values.push({ v: b, req: b ? 'b1' : 'b0' }),
  int: (i) => values.push({ v: i, req: 'i' + i }),
  dbl: (d) => values.push({ v: d, req: 'd' + bitsOf(d) }),
  str: (s) => values.push({ v: s, req: 's' + units(s) }),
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
for (const i of [0, 1, -1, 2, B28 - 2, B28 - 1, -B28, -B28 + 1, B28, -B28 - 1, 2147483647, -2147483648]) add.int(i);
for (const d of [0, -0, 0.5, -1.5, 0.1, 0.2, B28 - 0.5, 2 ** 31, 2 ** 53, 2 ** 53 + 2, 1e21, 1e-7, 1 / 3,
  Number.MAX_VALUE, Number.MIN_VALUE, NaN, Infinity, -Infinity]) add.dbl(d);
for (const s of ['', ' ', '0', '1', '-1', 'abc', '1e3', 'null', '\u00e9', '\u4e2d']) add.str(s);
const count = option('--count', 20);
for (let k = 0; k < count; k++) {
  add.int((next() % (2 * B28)) - B28);
  add.dbl((next() - 2 ** 31) / ((next() % 1000) + 1));
}
const primitiveCount = values.length;
for (let i = 0; i < primitiveCount; i += 3) add.obj(i);

const lines = runOracle(oracle, [...values.map((x) => x.req), '']);

const isObject = (v) => typeof v === 'object' && v !== null;
const prim = (v) => (isObject(v) ? v.valueOf() : v);
function text(v) {
  v = prim(v);
  if (typeof v !== 'number') return String(v);
  const c = { op: 'S', x: v };
  const rule = formatExceptions.find((e) => e.applies(c));
  return rule ? rule.expected(c) : String(v);
}
const show = (v) => (isObject(v) ? `object(${show(v.valueOf())})` : typeof v === 'string' ? JSON.stringify(v) :
  Object.is(v, -0) ? '-0' : String(v));

const failures = [];
let line = 0;
for (const a of values) {
  for (const b of values) {
    const got = lines[line++];
    const sum = a.v + b.v;
    const want = typeof sum === 'string' ? 's ' + units(text(a.v) + text(b.v)) : 'd ' + bitsOf(sum);
    if (got !== want) failures.push(`${show(a.v)} + ${show(b.v)}: got ${got}, expected ${want}`);
  }
}

console.log(`${values.length} values, ${values.length ** 2} sums, ${failures.length} differences`);
for (const f of failures.slice(0, 40)) console.log('FAIL ' + f);
if (failures.length > 40) console.log(`… and ${failures.length - 40} more`);
process.exit(failures.length ? 1 : 0);
