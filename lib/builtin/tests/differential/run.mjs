// Differential run of the String, Array, RegExp and JSON methods:
//   node run.mjs cases.txt path/to/builtin_differential
// Evaluates every row of cases.txt (one expression a line, written in the
// common subset of the two languages) here and writes the outcomes' texts to
// a file (each after an "="), which the test program compares with the VM's.
// A row marked "# departs: TEXT | reason" expects TEXT from the VM instead; it
// is listed with this engine's outcome, which must differ from TEXT (a marker
// this engine agrees with is stale).
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';

const [, , casesFile, program] = process.argv;
if (!casesFile || !program) {
  console.error('usage: node run.mjs cases.txt builtin_differential');
  process.exit(2);
}
const escape = (s) => s.replace(/\\/g, '\\\\').replace(/\n/g, '\\n');
const outcome = (row) => {
  try {
    return escape(String((0, eval)('(' + row + ')')));
  } catch (e) {
    return 'throws ' + e.name;
  }
};

const expected = [];
let departure = null;
let stale = 0;
for (const line of readFileSync(casesFile, 'utf8').split('\n')) {
  if (line.trim() === '') continue;
  const marker = /^# departs: (.*?) \| (.*)$/.exec(line);
  if (marker) {
    departure = { text: marker[1], reason: marker[2] };
    continue;
  }
  if (line.startsWith('#')) continue;
  const ours = outcome(line);
  if (departure) {
    console.log(`departs: ${line}\n  QL3 ${JSON.stringify(departure.text)}, ECMAScript ${JSON.stringify(ours)}: ${departure.reason}`);
    if (ours === departure.text) {
      console.error(`stale departure: ECMAScript gives ${ours} too for ${line}`);
      stale++;
    }
    expected.push('=' + departure.text);
    departure = null;
  } else {
    expected.push('=' + ours);
  }
}
if (stale) process.exit(1);
const dir = mkdtempSync(join(tmpdir(), 'differential-'));
const file = join(dir, 'expected.txt');
writeFileSync(file, expected.join('\n') + '\n');
const run = spawnSync(program, [], { stdio: 'inherit', env: { ...process.env, DIFFERENTIAL_EXPECTED: file } });
rmSync(dir, { recursive: true, force: true });
process.exit(run.status === null ? 1 : run.status);
