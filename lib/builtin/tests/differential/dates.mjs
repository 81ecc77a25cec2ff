// Differential run of Date under one time zone:
//   TZ=America/New_York node dates.mjs path/to/qlrun WORKDIR
// Generates a table of dates (constructor forms, Date.UTC, parse, getters
// and setters on both sides of daylight-saving switches, the string forms),
// each row one expression in the common subset of QL3 and JavaScript. The
// rows run here and, as a QL3 program built and run by qlrun, through the
// real builtin block; every line must agree. The string forms are this
// system's own layouts: here they are built from the engine's fields, so
// the VM's formatting is checked against the engine's calendar.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';

const [, , qlrun, work] = process.argv;
if (!qlrun || !work) {
  console.error('usage: TZ=ZONE node dates.mjs qlrun WORKDIR');
  process.exit(2);
}

// A fixed pseudo-random sequence, so that the table is the same every run.
let seed = 20201;
const next = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};

// Rows: [expression, form, the engine's expression]. A form other than
// "value" names a string conversion that this side builds from the engine's
// fields. Where this system departs from the engine on purpose, the engine
// evaluates an expression of what this system gives instead.
const rows = [];
const add = (expr, form = 'value', engineExpr = expr) => rows.push([expr, form, engineExpr]);
// A date's local and UTC fields, one line each: a function of the same text
// on both sides, so that each row calls it rather than spelling it out.
const FIELDS = {
  fields: '[d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(), ' +
    'd.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset(), d.getTime()].join(" ")',
  utcFields: '[d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(), ' +
    'd.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds()].join(" ")',
};
for (const [name, body] of Object.entries(FIELDS)) globalThis[name] = new Function('d', `return ${body};`);
const fields = (d) => `fields(${d})`;
const utcFields = (d) => `utcFields(${d})`;
const allForms = (d) => {
  for (const form of ['toString', 'toDateString', 'toTimeString', 'toLocaleString', 'toLocaleDateString',
    'toLocaleTimeString', 'toUTCString'])
    add(d, form);
};

// Local-field construction over 1970 to 2037 (the years whose zone rules
// both sides read from the same system data), UTC construction, and times.
for (let i = 0; i < 40; i++) {
  const y = 1970 + next(68), mo = next(12), day = 1 + next(28), h = next(24), mi = next(60), s = next(60);
  const ms = next(1000);
  const local = `new Date(${y}, ${mo}, ${day}, ${h}, ${mi}, ${s}, ${ms})`;
  add(fields(local));
  add(utcFields(local));
  add(`Date.UTC(${y}, ${mo}, ${day}, ${h}, ${mi}, ${s}, ${ms})`);
  add(fields(`new Date(Date.UTC(${y}, ${mo}, ${day}, ${h}, ${mi}, ${s}, ${ms}))`));
  if (i % 4 === 0) allForms(local);
}
for (let i = 0; i < 12; i++) {
  const t = (next(2000000) - 100000) * 1000000 + next(1000000);
  add(fields(`new Date(${t})`));
}

// Fewer fields, overflowing fields, two-digit years and the limits.
for (const args of ['2020, 0', '2020, 13', '2020, 1, 30', '2020, -1, 1', '2021, 0, 0, 24', '99, 5', '0, 0',
  '1999, 11, 31, 23, 59, 59, 1000', '2020, 5, 15, 10, 20, 30.7', '2020, NaN', '1900, 0'])
  add(fields(`new Date(${args})`));
for (const t of ['0', '-1', '8.64e15', '-8.64e15', '8.64e15 + 1', 'NaN', '1.5', '-1.5', 'Infinity'])
  add(`new Date(${t}).getTime()`);
for (const args of ['2020, 1', '99, 0', '2020, 0, 1, 0, 0, 0, -1', '275760, 8, 13', '275760, 8, 13, 0, 0, 0, 1',
  '2020, 0, 1, 25', '1970, 0, 1'])
  add(`Date.UTC(${args})`);
add('new Date(new Date(86400000)).getTime()');
add('new Date(2020, 5, 15).valueOf() == new Date(2020, 5, 15).getTime()');

// The daylight-saving switches of the zone: in 2021 from 2:00 on 14 March
// (clocks go to 3:00) and at 2:00 on 7 November (back to 1:00); in 2006 on
// 2 April and 29 October. Instants on each side, local fields that the
// spring switch skips (they move forward an hour), and setters that cross.
for (const [y, mo, day, utcHour] of [[2021, 2, 14, 7], [2021, 10, 7, 6], [2006, 3, 2, 7], [2006, 9, 29, 6]]) {
  for (const delta of [-3600001, -1, 0, 1, 3600000]) {
    add(fields(`new Date(Date.UTC(${y}, ${mo}, ${day}, ${utcHour}) + ${delta})`));
  }
  for (const h of [0, 3, 4, 12]) add(fields(`new Date(${y}, ${mo}, ${day}, ${h}, 30)`));
  // 1:30 on the autumn day comes twice; this system reads it as standard
  // time (the later instant), the engine as daylight time.
  const later = mo > 8 ? ' + 3600000' : '';
  add(fields(`new Date(${y}, ${mo}, ${day}, 1, 30)`), 'value',
    fields(`new Date(new Date(${y}, ${mo}, ${day}, 1, 30).getTime()${later})`));
  add(fields(`new Date(${y}, ${mo}, ${day - 1}, 12)`), 'value');
  add(`new Date(${y}, ${mo}, ${day}, 12).getTime() - new Date(${y}, ${mo}, ${day - 1}, 12).getTime()`);
}
for (const h of [2, 2.5]) add(fields(`new Date(2021, 2, 14, ${h}, 30)`));
for (const [setup, call] of [
  ['new Date(2021, 2, 13, 2, 30)', 'setDate(14)'],
  ['new Date(2021, 2, 14, 1, 30)', 'setHours(2)'],
  ['new Date(2021, 2, 14, 1, 30)', 'setHours(5, 15, 10, 20)'],
  ['new Date(2021, 2, 14, 1, 30)', 'setMinutes(90)'],
  ['new Date(2021, 10, 6, 12)', 'setDate(8)'],
  ['new Date(2021, 10, 7, 12)', 'setHours(-1)'],
  ['new Date(2021, 10, 7, 12)', 'setUTCHours(5, 59, 59, 999)'],
  ['new Date(2021, 0, 31)', 'setMonth(1)'],
  ['new Date(2021, 0, 31)', 'setMonth(1, 3)'],
  ['new Date(2020, 1, 29)', 'setFullYear(2021)'],
  ['new Date(2020, 1, 29)', 'setFullYear(2024, 2)'],
  ['new Date(2020, 1, 29)', 'setUTCFullYear(2019, 11, 31)'],
  ['new Date(2021, 5, 15, 10)', 'setMilliseconds(1000)'],
  ['new Date(2021, 5, 15, 10)', 'setSeconds(-1, 500)'],
  ['new Date(2021, 5, 15, 10)', 'setUTCDate(0)'],
  ['new Date(2021, 5, 15, 10)', 'setUTCMonth(14)'],
  ['new Date(2021, 5, 15, 10)', 'setUTCMinutes(61, 61)'],
  ['new Date(2021, 5, 15, 10)', 'setUTCSeconds(30)'],
  ['new Date(2021, 5, 15, 10)', 'setUTCMilliseconds(-1)'],
  ['new Date(2021, 5, 15, 10)', 'setTime(86400000)'],
  ['new Date(2021, 5, 15, 10)', 'setTime(8.64e15 + 1)'],
  ['new Date(2021, 5, 15, 10)', 'setHours(NaN)'],
  ['new Date(NaN)', 'setHours(1)'],
  ['new Date(NaN)', 'setTime(5)'],
]) {
  add(`(function () { var d = ${setup}; var r = d.${call}; return r + " " + ${fields('d')}; })()`);
}

// Parse: the forms that both sides read (the layouts this system writes,
// the mail form, month names, slashes) and text that is no date.
for (const text of ['Mon Jun 15 10:20:30 GMT-0400 2020', 'Mon Jun 15 10:20:30 2020 UTC', 'Jun 15 2020',
  'Jun 15, 2020 10:20:30', '15 Jun 2020 10:20:30 GMT+0000', 'Mon Jun 15 2020 10:20:30 PM', '6/15/2020', '6/15/2020 10:20:30', '2020/06/15', '2020/06/15 10:20:30', 'Mar 14 2021 02:30:00',
  'Nov 7 2021 12:00:00 GMT+0100', 'Jan 1 1970 00:00:00 UTC', 'hello', ''])
  add(`Date.parse(${JSON.stringify(text)})`);
// Month names written out are not read, a two-digit year is one of the
// 1900s, and "GMT" without an offset leaves the time local.
add('Date.parse("June 15, 2020")', 'value', 'NaN');
add('Date.parse("1/5/05")', 'value', 'new Date(1905, 0, 5).getTime()');
for (const text of ['15 Jun 2020 10:20:30 GMT', 'Mon, 15 Jun 2020 10:20:30 GMT', 'Dec 31 1969 23:59:59 GMT'])
  add(`Date.parse(${JSON.stringify(text)})`, 'value', `Date.parse(${JSON.stringify(text.replace(' GMT', ''))})`);
add(fields('new Date("Jun 15 2020 10:20:30")'));
add('new Date("no date").getTime()');
add('Date.parse(new Date(2020, 5, 15, 10, 20, 30).toString()) == new Date(2020, 5, 15, 10, 20, 30).getTime()');
add('Date.parse(new Date(1590000000000).toUTCString())');

// Invalid dates.
add(fields('new Date(NaN)'));
allForms('new Date(NaN)');
for (const d of ['new Date(0)', 'new Date(2021, 2, 14, 3)', 'new Date(1999, 11, 31, 12)', 'new Date(2000, 0, 1, 0, 0, 1)'])
  allForms(d);
add('new Date(2021, 10, 7, 1, 5).toString()', 'value', '"Sun Nov 7 01:05:00 GMT-0500 2021"');

// This system's string layouts, from the engine's fields.
const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const two = (n) => String(n).padStart(2, '0');
function layout(d, form) {
  if (Number.isNaN(d.getTime())) return 'Invalid Date';
  const off = -d.getTimezoneOffset();
  const zone = 'GMT' + (off >= 0 ? '+' : '-') + two(Math.floor(Math.abs(off) / 60)) + two(Math.abs(off) % 60);
  const h = d.getHours(), h12 = h === 0 || h === 12 ? 12 : h % 12, m = h < 12 ? 'AM' : 'PM';
  const date = `${DAYS[d.getDay()]} ${MONTHS[d.getMonth()]} ${d.getDate()}`;
  const time = `${two(h)}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const time12 = `${two(h12)}:${two(d.getMinutes())}:${two(d.getSeconds())} ${m}`;
  switch (form) {
  case 'toString': return `${date} ${time} ${zone} ${d.getFullYear()}`;
  case 'toDateString': case 'toLocaleDateString': return `${date} ${d.getFullYear()}`;
  case 'toTimeString': return `${time} ${zone}`;
  case 'toLocaleString': return `${date} ${d.getFullYear()} ${time12}`;
  case 'toLocaleTimeString': return time12;
  case 'toUTCString':
    return `${DAYS[d.getUTCDay()]} ${MONTHS[d.getUTCMonth()]} ${d.getUTCDate()} ${two(d.getUTCHours())}:` +
      `${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} ${d.getUTCFullYear()} UTC`;
  }
  throw new Error('no form ' + form);
}

const expected = rows.map(([, form, engineExpr]) => {
  const v = (0, eval)('(' + engineExpr + ')');
  return String(form === 'value' ? v : layout(v, form));
});

// The QL3 program: the same rows, printed one a line; a row that raises
// prints its error instead of ending the run.
const ql = ['// Generated by dates.mjs: one Date row a line.'];
ql.push('function row(f: Function): void {');
ql.push('    try { print(String(f())); } catch (e: Error) { print("error " + e.errorID + " " + e.message); }');
ql.push('}');
for (const [name, body] of Object.entries(FIELDS))
  ql.push(`function ${name}(d: Date): String { return ${body}; }`);
for (const [expr, form] of rows)
  ql.push(`row(function (): * { return ${form === 'value' ? expr : '(' + expr + ').' + form + '()'}; });`);
mkdirSync(work, { recursive: true });
const program = join(work, 'DateTable.ql');
writeFileSync(program, ql.join('\n') + '\n');
// Built unoptimised: the table runs once, and its some 430 closures take
// minutes to compile with optimisation.
const run = spawnSync(qlrun, ['--cache', join(work, 'cache'), '--unoptimized', program], { encoding: 'utf8', env: process.env });
if (run.status !== 0) {
  console.error(`qlrun failed (status ${run.status}):\n${run.stderr}`);
  process.exit(1);
}
const actual = run.stdout.split('\n');
let failures = 0;
rows.forEach(([expr, form], i) => {
  if (actual[i] !== expected[i]) {
    failures++;
    console.log(`${expr}${form === 'value' ? '' : ' .' + form + '()'}\n  engine: ${expected[i]}\n  QL3:    ${actual[i]}`);
  }
});
console.log(`${rows.length - failures} of ${rows.length} rows agree (TZ=${process.env.TZ})`);
process.exit(failures === 0 && actual.length >= rows.length ? 0 : 1);
