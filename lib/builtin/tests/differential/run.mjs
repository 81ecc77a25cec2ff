// Differential run of String and Array methods:
//   node run.mjs cases.txt path/to/builtin_string_array_diff
// Evaluates every expression of cases.txt (one a line, each written in the
// common subset of the two languages) here, writes the results' texts to a
// file (each after an "=") and lets the test program compare the VM's results with them.
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';

const [, , casesFile, program] = process.argv;
if (!casesFile || !program) {
  console.error('usage: node run.mjs cases.txt builtin_string_array_diff');
  process.exit(2);
}
const cases = readFileSync(casesFile, 'utf8').split('\n').filter((l) => l.trim() !== '');
const escape = (s) => s.replace(/\\/g, '\\\\').replace(/\n/g, '\\n');
const expected = cases.map((c) => '=' + escape(String((0, eval)('(' + c + ')'))));
const dir = mkdtempSync(join(tmpdir(), 'strarr-'));
const file = join(dir, 'expected.txt');
writeFileSync(file, expected.join('\n') + '\n');
const run = spawnSync(program, [], { stdio: 'inherit', env: { ...process.env, STRING_ARRAY_EXPECTED: file } });
process.exit(run.status === null ? 1 : run.status);
