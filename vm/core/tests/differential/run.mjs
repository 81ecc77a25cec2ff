// Differential test of the VM's number conversions against this engine's:
//   node run.mjs path/to/number_oracle [--scale N] [--seed N]
// Generates the corpus, has the oracle convert every case, and compares each
// result with the engine's own, or, where a listed deliberate difference
// applies, with the result that entry prescribes. Exits 1 on any other
// difference.
import { commandLine, runOracle } from './driver.mjs';
import { generateCorpus } from './corpus.mjs';
import { formatExceptions, parseExceptions, whitespaceException } from './exceptions.mjs';
import { bitsOf } from './exact.mjs';

const { oracle, option } = commandLine('node run.mjs number_oracle [--scale N] [--seed N]');

const cases = generateCorpus(option('--seed', 20261216), option('--scale', 1));
const results = runOracle(oracle, cases.map((c) => c.req));

function engine(op, c, s) {
  switch (op) {
    case 'S': return String(c.x);
    case 'M': return c.mode === 1 ? c.x.toFixed(c.prec) : c.mode === 2 ? c.x.toPrecision(c.prec) : c.x.toExponential(c.prec);
    case 'R': return c.x.toString(c.radix);
    case 'N': return Number(s);
    case 'F': return parseFloat(s);
    case 'I': return parseInt(s, c.radix);
  }
  throw new Error('bad op ' + op);
}

const hits = new Map();
const count = (id) => hits.set(id, (hits.get(id) ?? 0) + 1);
const failures = [];
const describe = (c) => (c.s !== undefined ? JSON.stringify(c.s.length > 80 ? c.s.slice(0, 80) + '…' : c.s) : String(c.x)) +
  (c.mode ? ` mode ${c.mode} precision ${c.prec}` : '') + (c.radix !== undefined ? ` radix ${c.radix}` : '');

cases.forEach((c, i) => {
  const ours = results[i];
  let expected;
  let rule = null;
  if (c.op === 'S' || c.op === 'M' || c.op === 'R') {
    rule = formatExceptions.find((e) => e.applies(c)) ?? null;
    expected = rule ? rule.expected(c) : engine(c.op, c);
  } else {
    const s = whitespaceException.map(c.s);
    if (s !== c.s) count(whitespaceException.id);
    rule = parseExceptions.find((e) => e.ops.includes(c.op) && e.applies(s, c)) ?? null;
    expected = bitsOf(rule ? rule.expected(s, c) : engine(c.op, c, s));
  }
  if (ours === expected) {
    if (rule) count(rule.id);
    return;
  }
  failures.push(`${c.op} ${describe(c)}: got ${ours}, expected ${expected}` +
    (rule ? ` (by "${rule.id}")` : ' (engine)'));
});

console.log(`${cases.length} cases, ${failures.length} unexplained differences`);
for (const e of [...formatExceptions, whitespaceException, ...parseExceptions]) {
  console.log(`  ${String(hits.get(e.id) ?? 0).padStart(7)}  ${e.id}: ${e.text}`);
}
for (const f of failures.slice(0, 40)) console.log('FAIL ' + f);
if (failures.length > 40) console.log(`… and ${failures.length - 40} more`);
process.exit(failures.length ? 1 : 0);
