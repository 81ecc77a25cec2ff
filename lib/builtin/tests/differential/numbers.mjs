// The number formatting methods called from QL3, against this engine:
//   node numbers.mjs path/to/builtin_number_table_tests
// Runs the test program, which checks every row against the VM's own
// conversions and writes the rows to a file; then compares each text with
// this engine's, or, where one of the VM's listed deliberate differences
// applies (the same list the VM's conversions are checked against), with the
// text that entry prescribes. Exits 1 on any other difference.
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { formatExceptions } from '../../../../vm/core/tests/differential/exceptions.mjs';
import { fromBits } from '../../../../vm/core/tests/differential/exact.mjs';

const [, , program] = process.argv;
if (!program) {
  console.error('usage: node numbers.mjs builtin_number_table_tests');
  process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), 'numtable-'));
const file = join(dir, 'rows.jsonl');
const run = spawnSync(program, [], { stdio: 'inherit', env: { ...process.env, NUMBER_TABLE_ROWS: file } });
let text = '';
if (run.status === 0) text = readFileSync(file, 'utf8');
rmSync(dir, { recursive: true, force: true });
if (run.status !== 0) process.exit(1);

const rows = text.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
const failures = [];
const hits = new Map();
for (const row of rows) {
  const x = fromBits(row.bits);
  // The case as the conversions' list of differences describes it.
  const c = row.mode === 0
    ? (row.argument === 10 ? { op: 'S', x } : { op: 'R', x, radix: row.argument })
    : { op: 'M', x, mode: row.mode, prec: row.argument };
  const rule = formatExceptions.find((e) => e.applies(c)) ?? null;
  let expected;
  if (rule) {
    expected = rule.expected(c);
    hits.set(rule.id, (hits.get(rule.id) ?? 0) + 1);
  } else if (c.op === 'S') {
    expected = String(x);
  } else if (c.op === 'R') {
    expected = x.toString(c.radix);
  } else {
    expected = c.mode === 1 ? x.toFixed(c.prec) : c.mode === 2 ? x.toPrecision(c.prec) : x.toExponential(c.prec);
  }
  if (row.text !== expected)
    failures.push(`${row.method}(${row.argument}) of ${x}: got ${row.text}, expected ${expected}` +
      (rule ? ` (by "${rule.id}")` : ''));
}
console.log(`${rows.length} rows, ${failures.length} unexplained differences`);
for (const [id, n] of hits) console.log(`  ${String(n).padStart(6)}  ${id}`);
for (const f of failures.slice(0, 40)) console.log('FAIL ' + f);
process.exit(failures.length ? 1 : 0);
