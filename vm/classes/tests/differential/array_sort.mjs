// Checks sort results written one JSON object a line: {options, input,
// result, after}; options -1 means a comparison function returning a - b.
// Undefined is written {"u":1}. Prints "checked N" and exits 1 on any
// difference.
import { readFileSync } from 'node:fs';

const lines = readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l);
const decode = (v) => (v !== null && typeof v === 'object' ? undefined : v);
let failures = 0;
for (const line of lines) {
  const c = JSON.parse(line);
  const input = c.input.map(decode);
  const o = c.options;
  const fn = o === -1;
  const numeric = fn || (o & 16) !== 0;
  const key = (v) => {
    if (v === undefined) return '\u0000undefined';
    if (numeric) return Number(v);
    const s = String(v);
    return o & 1 ? s.toUpperCase() : s;
  };
  const cmp = (a, b) => {
    const x = key(a);
    const y = key(b);
    const r = numeric ? x - y : x < y ? -1 : x > y ? 1 : 0;
    return !fn && o & 2 ? -r : r;
  };
  const expected = input.slice().sort(fn ? (a, b) => a - b : cmp);
  const keys = (list) => JSON.stringify(list.map(key));
  const fail = (why) => {
    failures++;
    if (failures < 20) console.log(`${why}: ${line}\n  expected keys ${keys(expected)}`);
  };
  const unchanged = JSON.stringify(c.after) === JSON.stringify(c.input);
  let duplicate = false;
  for (let p = 0; p + 1 < expected.length; p++) if (key(expected[p]) === key(expected[p + 1])) duplicate = true;
  if (!fn && o & 4 && input.length > 0 && duplicate) {
    if (c.result !== 0 || !unchanged) fail('unique sort accepted duplicates');
    continue;
  }
  if (!fn && o & 8) {
    const seen = new Set(c.result);
    if (seen.size !== input.length || c.result.some((i) => !(i >= 0 && i < input.length)))
      fail('not a permutation');
    else if (keys(c.result.map((i) => input[i])) !== keys(expected)) fail('indexed order differs');
    if (!unchanged) fail('indexed sort changed the array');
    continue;
  }
  const after = c.after.map(decode);
  if (keys(after) !== keys(expected)) fail('order differs');
  const bag = (list) => JSON.stringify(list.map((v) => JSON.stringify(v)).sort());
  if (bag(c.after) !== bag(c.input)) fail('elements lost or changed');
}
console.log(`checked ${lines.length}`);
process.exit(failures ? 1 : 0);
