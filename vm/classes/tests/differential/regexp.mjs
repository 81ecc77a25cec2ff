// Differential test of RegExp and the String natives against this engine:
//   node regexp.mjs path/to/regexp_oracle
// Each case runs here and through the oracle; the answers must be equal
// unless the case names the deliberate difference it shows (the VM follows
// its regular-expression library and its own rules there).
import { commandLine, runOracle } from '../../../core/tests/differential/driver.mjs';

const { oracle } = commandLine('node regexp.mjs regexp_oracle');
const hex = (s) => (s === '' ? '~' : [...Array(s.length).keys()].map((i) => s.charCodeAt(i).toString(16).padStart(4, '0')).join(''));
const arg = (v) => (v === undefined ? '-' : typeof v === 'number' ? String(v) : hex(v));
const plain = (a) => (a === null ? null : [...a].map((x) => (x === undefined ? null : x)));

const cases = [];
// differs: why the VM's answer is not the engine's; want: the VM's answer then.
const add = (req, engine, differs, want) => cases.push({ req, engine, differs, want });

const execCase = (p, f, s, last, differs, want) => {
  const re = new RegExp(p, f);
  if (last !== undefined) re.lastIndex = last;
  const m = re.exec(s);
  add(['exec', hex(p), hex(f), hex(s), arg(last)], { r: m && [m.index, ...plain(m)], last: re.lastIndex }, differs, want);
};
const matchCase = (p, f, s, differs, want) => {
  const re = new RegExp(p, f);
  const m = s.match(re);
  add(['match', hex(p), hex(f), hex(s)], { r: f.includes('g') ? plain(m) ?? [] : m && plain(m), last: re.lastIndex }, differs, want);
};
const searchCase = (p, f, s) => add(['search', hex(p), hex(f), hex(s)], s.search(new RegExp(p, f)));
const replaceCase = (p, f, s, r, differs, want) =>
  add(['replace', hex(p), hex(f), hex(s), hex(r)], s.replace(new RegExp(p, f), r), differs, want);
const replaceFnCase = (p, f, s) =>
  add(['replacefn', hex(p), hex(f), hex(s)], s.replace(new RegExp(p, f), (...a) => '<' + a.map(String).join('|') + '>'));
const splitCase = (p, s, limit, differs, want) =>
  add(['split', hex(p), '~', hex(s), arg(limit)], s.split(new RegExp(p), limit), differs, want);

// Non-ASCII subjects and surrogate pairs: indexes are UTF-16 units.
for (const s of ['xx\u00e9b', '\u{1F600}b', 'a\u{1F600}\u{1F600}b', '\u4e2d\u6587b\u00e9b', '\u{10FFFF}\u{1F600}b']) {
  execCase('(b)', '', s);
  execCase('b', 'g', s, 0);
  execCase('b', 'g', s, 3);
  searchCase('b', '', s);
  replaceFnCase('b', 'g', s);
  replaceCase('b', 'g', s, '[$&$`]');
  splitCase('b', s);
}
execCase('\u00e9(\u00e9)?', 'i', 'a\u00c9', undefined, 'groups after the last one that took part are not reported', {
  r: [1, '\u00c9'],
  last: 0,
});
execCase('(\u{1F600})+', '', 'a\u{1F600}\u{1F600}');
execCase('.', '', '\u{1F600}', undefined, 'a character outside the basic plane is one character to the library', {
  r: [0, '\u{1F600}'],
  last: 0,
});
execCase('a', 'g', 'aaa', 10);
execCase('(a)|(b)', '', 'b');
matchCase('\\d', 'g', '1\u00e92\u{1F600}3', 'a global match that ends where lastIndex was moves it one on', {
  r: ['1', '2', '3'],
  last: 1,
});
matchCase('b', '', 'abc');
matchCase('x*', 'g', 'abc', 'an empty match ends a global search', { r: [], last: 1 });
matchCase('a*', 'g', 'aaa', 'an empty match ends a global search', { r: ['aaa'], last: 3 });
searchCase('\u00e9', 'g', '\u{1F600}\u00e9');

// The five extra white-space characters.
for (const c of ['\u00a0', '\u3000', '\ufeff']) {
  searchCase('\\s', '', 'a' + c);
  searchCase('[\\s]', '', 'a' + c);
  searchCase('a\\S', '', 'a' + c);
  searchCase('[^\\S]', '', 'a' + c);
}
for (const c of ['\u200b', '\u2060']) {
  add(['search', hex('\\s'), '~', hex('a' + c)], 'a\u200b'.search(/\s/), 'white space to the VM, not to the engine', 1);
  add(['search', hex('a\\S'), '~', hex('a' + c)], 0, 'white space to the VM, not to the engine', -1);
}

// Replacement texts and empty matches.
replaceCase('(a)(b)', '', 'xab', '$2$1$$');
replaceCase('(a)(b)', '', 'xab', '$0$3');
replaceCase('b', '', 'abc', "[$`|$&|$']");
replaceCase('(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)', '', 'abcdefghijkl', '$12');
replaceCase('(a)(b)', '', 'ab', '$12');
replaceCase('x*', 'g', 'ab', '-');
replaceCase('', 'g', '\u00e9\u{1F600}', '-', 'an empty match skips a whole character', '-\u00e9-\u{1F600}-');
replaceCase('\u00e9', 'g', 'a\u00e9b\u00e9', '[$&]');
add(['replacefn', hex('(b)|(z)'), hex('g'), hex('\u{1F600}b\u00e9b')], '\u{1F600}b\u00e9b'.replace(/(b)|(z)/g, (...a) => '<' + a.map(String).join('|') + '>'),
  'groups after the last one that took part are not passed', '\u{1F600}<b|b|2|\u{1F600}b\u00e9b>\u00e9<b|b|4|\u{1F600}b\u00e9b>');
replaceFnCase('x*', 'g', 'ab');

// split.
splitCase('', 'abc');
splitCase('x*', 'abc', undefined, 'an empty match of a non-empty pattern ends the split', ['abc']);
splitCase('(,)', 'a,b');
splitCase('(,)', 'a,b', 2);
splitCase(',', 'a,\u00e9,\u{1F600}');
splitCase(',', 'a,b,c', 2);
splitCase('b', 'ab');
splitCase(',', '');

// The String natives with out-of-range, negative and NaN arguments, and
// absent ones (the class library's defaults).
const S = 'abcdef';
const natives = [
  ['substr', [1, -3]], ['substr', [4, -1]], ['substr', [-3, NaN]], ['substr', [2]], ['substr', []], ['substr', [-2, 5]],
  ['substr', [NaN, 2]], ['substr', [10, 2]], ['substr', [-10, 3]],
  ['substring', [4, 1]], ['substring', [NaN, 2]], ['substring', [-5]], ['substring', [2, 100]], ['substring', [NaN, NaN]],
  ['slice', [-2]], ['slice', [NaN, -1]], ['slice', [4, 1]], ['slice', [-100, 2]], ['slice', [2.7, 4.2]], ['slice', []],
  ['charAt', [-0.5]], ['charAt', [NaN]], ['charAt', [6]], ['charAt', [2.9]], ['charAt', [-1]], ['charAt', []],
  ['charCodeAt', [6]], ['charCodeAt', [-1]], ['charCodeAt', [NaN]], ['charCodeAt', [1.5]], ['charCodeAt', []],
];
// A negative length counts its end from the end of the string.
const substrFromEnd = { '1,-3': 'bcd' };
for (const [name, a] of natives) {
  const key = a.join(',');
  const differs = name === 'substr' && key in substrFromEnd;
  add(['str', name, hex(S), arg(a[0]), arg(a[1])], S[name](...a), differs ? 'a negative substr length counts from the end' : undefined,
    differs ? substrFromEnd[key] : undefined);
}
for (const [name, s, a] of [
  ['indexOf', 'abcabc', ['c', -5]], ['indexOf', 'abcabc', ['c', 99]], ['indexOf', 'abcabc', ['c', NaN]],
  ['indexOf', 'abcabc', ['c', 3]], ['indexOf', 'xundefined', []], ['indexOf', 'abc', ['', 10]],
  ['lastIndexOf', 'abcabc', ['b', NaN]], ['lastIndexOf', 'abcabc', ['b', -3]], ['lastIndexOf', 'abcabc', ['b', 99]],
  ['lastIndexOf', 'abcabc', ['b', 3]], ['lastIndexOf', 'abcabc', ['b']], ['lastIndexOf', 'abc', ['', 10]],
])
  add(['str', name, hex(s), arg(a[0]), arg(a[1])], s[name](...a));
for (const s of ['\u00c9t\u00c9', 'abc\u00e9\u0101\u0436', 'ABC\u00dfd', '\u03a3\u0399']) {
  add(['str', 'toLowerCase', hex(s)], s.toLowerCase());
  add(['str', 'toUpperCase', hex(s)], s.toUpperCase(), s.includes('\u00df') ? 'case mapping is one unit to one unit' : undefined,
    s.includes('\u00df') ? 'ABC\u00dfD' : undefined);
}
for (const [s, d, limit] of [['abc', ','], ['a,,b', ','], ['a,', ','], ['', ','], ['a,b', ',', 0], ['abc', '', 2], ['a,b', ',', 3000000000]])
  add(['ssplit', hex(s), hex(d), arg(limit)], s.split(d, limit));
add(['sreplace', hex('aXbX'), hex('X'), hex('Y')], 'aXbX'.replace('X', 'Y'));
add(['sreplace', hex('aXb'), hex('X'), hex('$&')], 'aXb'.replace('X', '$&'), 'a text replacement is inserted literally', 'a$&b');

const answers = runOracle(oracle, cases.map((c) => c.req.join(' ')));
let failures = 0;
cases.forEach((c, i) => {
  const got = JSON.parse(answers[i]);
  const expected = c.differs ? c.want : c.engine;
  const norm = (v) => JSON.stringify(v, (k, x) => (typeof x === 'number' && Number.isNaN(x) ? 'NaN' : x));
  if (norm(got) !== norm(expected)) {
    failures += 1;
    console.error(`${c.req.join(' ')}: got ${norm(got)}, expected ${norm(expected)}${c.differs ? ` (${c.differs})` : ''}`);
  }
  if (c.differs && norm(c.engine) === norm(c.want)) {
    failures += 1;
    console.error(`${c.req.join(' ')}: listed as a difference but the engine agrees`);
  }
});
console.log(`${cases.length} cases, ${failures} failures`);
process.exit(failures ? 1 : 0);
