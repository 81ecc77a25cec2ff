// Differential test of the JSON parser and writer against this engine:
//   node json.mjs path/to/json_oracle
// Documents come from a fixed generator; each is written with every gap and
// every replacer mode, and malformed texts must be refused. The VM enumerates
// an object's dynamic properties in its table's order, so values are compared
// with sorted keys, and the layout is checked by writing the VM's own text
// again here with the same gap (it must come out unchanged).
import { commandLine, runOracle } from '../../../core/tests/differential/driver.mjs';

const { oracle } = commandLine('node json.mjs json_oracle');
const hex = (s) => (s === '' ? '~' : Buffer.from(s, 'utf8').toString('hex'));
const unhex = (h) => (h === '~' ? '' : Buffer.from(h, 'hex').toString('utf8'));

let seed = 20261217;
const rand = (n) => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) % n;
};

const words = ['a', 'b', 'drop', 'key', 'x y', 'caf\u00e9', '\u4e2d', 'emoji\u{1F600}', 'q"uote', 'back\\slash', 'tab\there', 'ctl\u0001\u001f', 'nl\nline', '\u2028sep', 'del\u007f', ''];
const numbers = [0, 1, -1, 7, 123456789, 268435455, 268435456, -268435457, 2 ** 31, 2 ** 53, 0.5, -0.25, 1.5e300, 1e21, 1e-7, 123.456, -1e-300, 3.141592653589793, 2.5e-300];

// A value; objects use keys that are not array indexes (the layout check
// needs the insertion order that Node keeps for them).
const value = (depth) => {
  const k = rand(depth > 3 ? 4 : 7);
  if (k === 0) return numbers[rand(numbers.length)];
  if (k === 1) return words[rand(words.length)];
  if (k === 2) return [true, false, null][rand(3)];
  if (k === 3) return rand(1000) - 500;
  if (k === 4) return Array.from({ length: rand(5) }, () => value(depth + 1));
  const o = {};
  for (let i = rand(5); i > 0; i--) o[words[rand(words.length)]] = value(depth + 1);
  return o;
};

const sorted = (v) => {
  if (Array.isArray(v)) return v.map(sorted);
  if (v && typeof v === 'object') return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]));
  return v;
};
const same = (a, b) => JSON.stringify(sorted(a)) === JSON.stringify(sorted(b));

const replacers = {
  none: undefined,
  scale: function (key, v) {
    if (key === 'drop') return undefined;
    return typeof v === 'number' ? v * 2 : v;
  },
  mark: (key, v) => (typeof v === 'string' ? v + '!' : v),
};
const gaps = ['', '  ', '\t', '--', '1234567890'];

const requests = [];
const checks = [];

for (let i = 0; i < 400; i++) {
  const doc = value(0);
  const text = JSON.stringify(doc);
  const gap = gaps[rand(gaps.length)];
  const modes = ['none', 'scale', 'mark', 'list'];
  const mode = modes[rand(modes.length)];
  let list = [];
  // (The class library's half gives the native a list without repeats.)
  if (mode === 'list') for (let n = rand(4); n >= 0; n--) list.push(rand(3) ? words[rand(words.length)] : rand(3));
  list = [...new Set(list)];
  // Each case twice: with the gap, and compact (whose text, laid out here
  // with the gap, must give the first answer; a gap need not be white space).
  requests.push(['stringify', hex(text), hex(gap), mode, hex(JSON.stringify(list))].join(' '));
  requests.push(['stringify', hex(text), '~', mode, hex(JSON.stringify(list))].join(' '));
  const engine = JSON.stringify(doc, mode === 'list' ? list : replacers[mode]);
  checks.push({ what: `stringify ${text} gap ${JSON.stringify(gap)} ${mode} ${JSON.stringify(list)}`, engine, gap, paired: true });
}

// Parsing: every generated text, and texts to refuse.
const refuse = ['', ' ', 'nul', 'tru', '[1,]', '{"a":1,}', '[,1]', '.5', '+1', '1.', '1e', '1e+', '0x10', 'NaN',
  'Infinity', '-Infinity', '"a\tb"', '1 2', '{a:1}', '{1:1}', "'a'", '[1', '{"a"', '{"a" 1}', '"abc', '"\\x"',
  '"\\u12g4"', '"\\u12"', '"\\', '-', 'truex', '\u00e9', '[1]]', '}', '\u0001', '[01.]', '{"a":1 "b":2}',
  '"\\U0041"', '[1,,2]', '[-]', '1e1.5', '[.1]', '{"a":}', '{:1}', '/* c */ 1', '\u00a01', '[1] x', '["a"\u0000]'];
// Accepted here and refused by the engine: leading zeros.
const leadingZeros = ['007', '-00', '[01]', '00.5'];
for (const t of refuse) {
  requests.push(['parse', hex(t)].join(' '));
  checks.push({ what: `parse ${JSON.stringify(t)}`, refuse: true });
}
for (const t of leadingZeros) {
  requests.push(['parse', hex(t)].join(' '));
  checks.push({ what: `parse ${JSON.stringify(t)}`, leadingZeros: t });
}
for (let i = 0; i < 200; i++) {
  const text = JSON.stringify(value(0), null, ['', '  ', '\t', ' \r\n'][rand(4)]);
  requests.push(['parse', hex(text)].join(' '));
  checks.push({ what: `parse ${text}`, engine: JSON.stringify(JSON.parse(text)), gap: '' });
}

// The VM's Number-to-String conversion writes denormals (5e-324) with more
// digits than the engine's shortest text for the same value; the generated
// numbers stay out of that range, and a denormal in a compact text is read
// here as the engine writes it.
const answersRaw = runOracle(oracle, requests);
const answers = [];
const gapped = [];
for (let i = 0, k = 0; k < checks.length; k++) {
  gapped.push(checks[k].paired ? answersRaw[i++] : undefined);
  answers.push(answersRaw[i++]);
}
const withEngineNumbers = (t) => t.replace(/(?<![\d.])-?\d+(\.\d+)?e-3(0[89]|1\d|2[0-4])/g, (m) => String(Number(m)));
let passed = 0;
let failed = 0;
const fail = (c, why) => {
  failed++;
  if (failed <= 20) console.error(`FAIL ${c.what}: ${why}`);
};
checks.forEach((c, i) => {
  const a = answers[i];
  if (c.refuse) return a === 'error 1132' ? passed++ : fail(c, `got ${a}`);
  if (c.leadingZeros !== undefined) {
    const want = JSON.stringify(JSON.parse(c.leadingZeros.replace(/(^|[^0-9.])0+(?=\d)/g, '$1')));
    return a !== 'null' && !a.startsWith('error') && unhex(a) === want ? passed++ : fail(c, `got ${a}`);
  }
  if (c.engine === undefined) return a === 'null' ? passed++ : fail(c, `got ${a}, want a null result`);
  if (a === 'null' || a.startsWith('error')) return fail(c, `got ${a}, want ${c.engine}`);
  const ours = withEngineNumbers(unhex(a));
  let parsed;
  try {
    parsed = JSON.parse(ours);
  } catch (e) {
    return fail(c, `not JSON: ${ours}`);
  }
  if (!same(parsed, JSON.parse(c.engine))) return fail(c, `value ${ours}, want ${c.engine}`);
  if (c.paired) {
    const g = gapped[i];
    if (g === 'null' || g.startsWith('error')) return fail(c, `with the gap: got ${g}`);
    const laid = JSON.stringify(parsed, null, c.gap);
    const withGap = withEngineNumbers(unhex(g));
    if (laid !== withGap) return fail(c, `layout ${JSON.stringify(withGap)}, want ${JSON.stringify(laid)}`);
  } else if (JSON.stringify(parsed) !== ours) {
    return fail(c, `layout ${JSON.stringify(ours)}, want ${JSON.stringify(JSON.stringify(parsed))}`);
  }
  passed++;
});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
