// What every differential driver does the same way: read its command line
// (the oracle program, then "--name value" options) and feed the oracle
// its request lines, returning the answer lines.
import { spawnSync } from 'node:child_process';

export function commandLine(usage) {
  const args = process.argv.slice(2);
  const oracle = args[0];
  if (!oracle) {
    console.error(`usage: ${usage}`);
    process.exit(2);
  }
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : fallback;
  };
  return { oracle, option };
}

export function runOracle(oracle, requests) {
  const input = requests.join('\n') + '\n';
  const run = spawnSync(oracle, [], { input, maxBuffer: 1 << 30, encoding: 'utf8' });
  if (run.status !== 0) {
    console.error(`${oracle} failed: status ${run.status} ${run.signal ?? ''}\n${run.stderr}`);
    process.exit(1);
  }
  return run.stdout.split('\n');
}
