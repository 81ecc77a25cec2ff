// Differential test of the core library's global functions against this
// engine's: URI codings, escape/unescape, parseInt/parseFloat and
// isNaN/isFinite.
//   node globals.mjs path/to/global_oracle [--seed N] [--scale N]
// The parse cases are the number test's corpus (corpus.mjs) with its listed
// differences (exceptions.mjs). The codings run in the current forms and
// with the compatibility switch clear; the old forms and the other
// deliberate differences are listed below, each with the result it
// prescribes. Exits 1 on any other difference.
import { spawnSync } from 'node:child_process';
import { generateCorpus } from './corpus.mjs';
import { parseExceptions, whitespaceException } from './exceptions.mjs';
import { bitsOf, fromBits } from './exact.mjs';

const args = process.argv.slice(2);
const oracle = args[0];
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
if (!oracle) {
  console.error('usage: node globals.mjs global_oracle [--seed N] [--scale N]');
  process.exit(2);
}
const seed = option('--seed', 20261216);
const scale = option('--scale', 1);

let state = seed >>> 0;
const rnd = () => {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (list) => list[int(0, list.length - 1)];

const units = (s) => (s.length === 0 ? '~' : [...Array(s.length).keys()].map((i) => s.charCodeAt(i).toString(16).padStart(4, '0')).join(''));
const hex2 = (b) => {
  const h = b.toString(16).padStart(2, '0');
  return rnd() < 0.3 ? h : h.toUpperCase();
};
const utf8 = (cp) => {
  if (cp < 0x80) return [cp];
  if (cp < 0x800) return [0xc0 | (cp >> 6), 0x80 | (cp & 63)];
  if (cp < 0x10000) return [0xe0 | (cp >> 12), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63)];
  return [0xf0 | (cp >> 18), 0x80 | ((cp >> 12) & 63), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63)];
};
const escaped = (bytes) => bytes.map((b) => '%' + hex2(b)).join('');
const randomCodePoint = () => {
  switch (int(0, 5)) {
    case 0: return int(0, 0x7f);
    case 1: return int(0x80, 0x7ff);
    case 2: return int(0x800, 0xd7ff);
    case 3: return int(0xe000, 0xffff);
    case 4: return int(0x10000, 0x10ffff);
    default: return pick([0x2f, 0x23, 0x3b, 0x3f, 0x25, 0x41, 0x7f, 0x80, 0x7ff, 0x800, 0xffff, 0x10000, 0x10ffff]);
  }
};
const RESERVED = ';/?:@&=+$,#';
const MARKS = "-_.!~*'()";

// ---- Texts for decoding: escapes of valid and broken sequences among plain text.
function decodeText() {
  let s = '';
  const n = int(0, 6);
  for (let i = 0; i < n; i++) {
    switch (int(0, 11)) {
      case 0: s += pick(['a', 'Z', '0', ' ', 'é', '€', RESERVED[int(0, 10)], MARKS[int(0, 8)]]); break;
      case 1: case 2: case 3: s += escaped(utf8(randomCodePoint())); break;
      case 4: s += escaped([RESERVED.charCodeAt(int(0, 10))]); break;
      case 5: s += pick(['%', '%4', '%g1', '%1G', '%%41']); break;  // incomplete or not hex
      case 6: s += escaped([int(0x80, 0xbf)]); break;  // a continuation byte first
      case 7: s += escaped([int(0xf8, 0xff), 0x80, 0x80, 0x80]); break;  // too many leading ones
      case 8: {  // a sequence cut short, or its later byte not escaped or not a continuation
        const b = utf8(int(0x80, 0x10ffff));
        const e = escaped(b);
        s += pick([e.slice(0, e.length - 1), e.slice(0, 3), e.slice(0, 3) + b.slice(1).map((x) => String.fromCharCode(x)).join(''),
          '%' + hex2(b[0]) + '%' + hex2(int(0, 0x7f)) + e.slice(6)]);
        break;
      }
      case 9: s += pick(['%C0%80', '%C1%BF', '%E0%80%80', '%E0%9F%BF', '%F0%80%80%80', '%F0%8F%BF%BF']); break;  // overlong
      case 10: s += pick(['%ED%A0%80', '%ED%BF%BF', '%ED%B0%80', '%F4%90%80%80', '%F5%80%80%80']); break;  // surrogates, too large
      default: s += escaped(utf8(0x10000 + int(0, 0xfffff))); break;
    }
  }
  return s;
}

// ---- Texts for encoding: any units, paired and unpaired surrogates among them.
function encodeText() {
  let s = '';
  const n = int(0, 6);
  for (let i = 0; i < n; i++) {
    switch (int(0, 7)) {
      case 0: s += String.fromCharCode(int(0x20, 0x7e)); break;
      case 1: s += RESERVED[int(0, 10)]; break;
      case 2: s += String.fromCodePoint(randomCodePoint() & 0xffff | 0) .replace(/[\ud800-\udfff]/g, 'x'); break;
      case 3: s += String.fromCodePoint(0x10000 + int(0, 0xfffff)); break;
      case 4: s += String.fromCharCode(int(0xd800, 0xdbff)); break;  // high, maybe unpaired
      case 5: s += String.fromCharCode(int(0xdc00, 0xdfff)); break;  // low, unpaired unless after a high
      case 6: s += String.fromCharCode(int(0, 0x1f)); break;
      default: s += String.fromCharCode(int(0x80, 0xffff)); break;
    }
  }
  return s;
}

// ---- Texts for escape and unescape.
function escapeText() {
  let s = '';
  const n = int(0, 8);
  for (let i = 0; i < n; i++) {
    switch (int(0, 6)) {
      case 0: s += String.fromCharCode(int(0, 0x7f)); break;
      case 1: s += String.fromCharCode(int(0x80, 0xff)); break;
      case 2: s += String.fromCharCode(int(0x100, 0xffff)); break;
      case 3: s += '%' + pick(['', 'u', 'U']) + [...Array(int(0, 4))].map(() => pick('0123456789abcdefABCDEFgz%u'.split(''))).join(''); break;
      case 4: s += escape(String.fromCharCode(int(0, 0xffff))); break;
      case 5: s += '%'; break;
      default: s += pick(['@', '*', '_', '+', '-', '.', '/', ' ', '~', '%u00e9']); break;
    }
  }
  return s;
}

const codingNames = { D: ['decodeURI', 'decodeURIComponent'], E: ['encodeURI', 'encodeURIComponent'] };
const engineCoding = (op, c, s) => {
  try {
    return units(globalThis[codingNames[op][c]](s));
  } catch (e) {
    if (!(e instanceof URIError)) throw e;
    return 'ERR';
  }
};

// Deliberate differences of the codings, each with the result it prescribes.
const FOUR_BYTES = /%F[0-4]%[89AB][0-9A-F]%[89AB][0-9A-F]%[89AB][0-9A-F]/i;
const SURROGATE = /%ED%[AB][0-9A-F]%[89AB][0-9A-F]/gi;
const codingExceptions = [
  {
    id: 'uri-decode-old-forms',
    text: 'with compatibility switch 15 clear, a four-byte sequence is malformed',
    applies: (c) => c.op === 'D' && !c.current && FOUR_BYTES.test(c.s),
    expected: () => 'ERR',
  },
  {
    id: 'uri-decode-surrogate-code-point',
    text: 'decoding takes a three-byte sequence of a surrogate code point (%ED%A0%80 ...) as that one code unit',
    applies: (c) => c.op === 'D' && new RegExp(SURROGATE.source, 'i').test(c.s),
    expected: (c) => {
      // The text between the surrogate escapes decodes as the engine does it.
      const pieces = c.s.split(SURROGATE);
      const surrogates = c.s.match(SURROGATE).map((e) => {
        const [, , b2, b3] = e.split('%').map((h) => parseInt(h, 16));
        return String.fromCharCode(0xd000 | ((b2 & 63) << 6) | (b3 & 63));
      });
      let out = '';
      for (let i = 0; i < pieces.length; i++) {
        const piece = engineCoding('D', c.component, pieces[i]);
        if (piece === 'ERR') return 'ERR';
        out += piece === '~' ? '' : piece;
        if (i < surrogates.length) out += units(surrogates[i]);
      }
      return out === '' ? '~' : out;
    },
  },
  {
    id: 'uri-encode-old-forms',
    text: 'with compatibility switch 15 clear, a surrogate pair is encoded as the 32-bit value (low << 16) + high * 0x400 + 0x20A00000 in up to six UTF-8 bytes',
    applies: (c) => c.op === 'E' && !c.current && /[\ud800-\udbff][\udc00-\udfff]/.test(c.s),
    expected: (c) => {
      let out = '';
      const s = c.s;
      for (let i = 0; i < s.length; i++) {
        const u = s.charCodeAt(i);
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < s.length && s.charCodeAt(i + 1) >= 0xdc00 && s.charCodeAt(i + 1) <= 0xdfff) {
          const v = ((s.charCodeAt(i + 1) << 16) + u * 0x400 + 0x20a00000) >>> 0;
          if (v >= 2 ** 31) return 'ERR';
          out += extendedUtf8(v).map((b) => '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');
          i++;
          continue;
        }
        try {
          out += globalThis[codingNames.E[c.component]](s[i]);
        } catch (e) {
          return 'ERR';
        }
      }
      return units(out);
    },
  },
];

function extendedUtf8(v) {
  if (v < 0x10000) return utf8(v);
  const n = v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
  const bytes = [];
  for (let k = 1; k < n; k++) bytes.push(0x80 | (Math.floor(v / 2 ** (6 * (n - 1 - k))) & 63));
  const lead = [0, 0, 0, 0, 0xf0, 0xf8, 0xfc][n];
  return [lead | Math.floor(v / 2 ** (6 * (n - 1))), ...bytes];
}

// ---- The cases.
const cases = [];
const count = 3000 * scale;
for (let i = 0; i < count; i++) {
  for (const current of [1, 0]) {
    const d = decodeText();
    cases.push({ op: 'D', s: d, component: i & 1, current, req: `D ${units(d)} ${i & 1} ${current}` });
    const e = encodeText();
    cases.push({ op: 'E', s: e, component: i & 1, current, req: `E ${units(e)} ${i & 1} ${current}` });
  }
  const x = escapeText();
  cases.push({ op: 'X', s: x, req: `X ${units(x)}` });
  const u = rnd() < 0.5 ? escapeText() : escape(escapeText());
  cases.push({ op: 'U', s: u, req: `U ${units(u)}` });
}
for (const c of generateCorpus(seed, scale)) if (c.op === 'F' || c.op === 'I') cases.push(c);
const specials = [0, -0, 1, -1, NaN, Infinity, -Infinity, Number.MAX_VALUE, Number.MIN_VALUE, 2 ** 53];
for (let i = 0; i < 500 * scale; i++) {
  specials.push(fromBits([...Array(16)].map(() => '0123456789abcdef'[int(0, 15)]).join('')));
  specials.push(fromBits('7ff' + [...Array(13)].map(() => '0123456789abcdef'[int(0, 15)]).join('')));  // NaNs and infinity
}
for (const x of specials) cases.push({ op: 'T', x, req: `T ${bitsOf(x)}` });

const run = spawnSync(oracle, [], { input: cases.map((c) => c.req).join('\n') + '\n', maxBuffer: 1 << 30, encoding: 'utf8' });
if (run.status !== 0) {
  console.error(`global_oracle failed: status ${run.status} ${run.signal ?? ''}\n${run.stderr}`);
  process.exit(1);
}
const results = run.stdout.split('\n');

const hits = new Map();
const hit = (id) => hits.set(id, (hits.get(id) ?? 0) + 1);
const failures = [];
const show = (s) => JSON.stringify(s).replace(/[\u007f-\uffff]/g, (ch) => '\\u' + ch.charCodeAt(0).toString(16).padStart(4, '0'));

cases.forEach((c, i) => {
  const ours = results[i];
  let rule = null;
  let expected;
  switch (c.op) {
    case 'D':
    case 'E':
      rule = codingExceptions.find((e) => e.applies(c)) ?? null;
      expected = rule ? rule.expected(c) : engineCoding(c.op, c.component, c.s);
      break;
    case 'X': expected = units(escape(c.s)); break;
    case 'U': expected = units(unescape(c.s)); break;
    case 'T': expected = (Number.isNaN(c.x) ? '1' : '0') + (Number.isFinite(c.x) ? '1' : '0'); break;
    default: {
      const s = whitespaceException.map(c.s);
      if (s !== c.s) hit(whitespaceException.id);
      rule = parseExceptions.find((e) => e.ops.includes(c.op) && e.applies(s, c)) ?? null;
      expected = bitsOf(rule ? rule.expected(s, c) : c.op === 'F' ? parseFloat(s) : parseInt(s, c.radix));
    }
  }
  if (ours === expected) {
    if (rule) hit(rule.id);
    return;
  }
  failures.push(`${c.op} ${show(c.s ?? String(c.x))}${c.component !== undefined ? ` component ${c.component} current ${c.current}` : ''}` +
    `${c.radix !== undefined ? ` radix ${c.radix}` : ''}: got ${ours}, expected ${expected}${rule ? ` (by "${rule.id}")` : ' (engine)'}`);
});

console.log(`${cases.length} cases, ${failures.length} unexplained differences`);
for (const e of [...codingExceptions, whitespaceException, ...parseExceptions.filter((e) => e.ops.some((op) => op === 'F' || op === 'I'))]) {
  console.log(`  ${String(hits.get(e.id) ?? 0).padStart(7)}  ${e.id}: ${e.text}`);
}
for (const f of failures.slice(0, 40)) console.log('FAIL ' + f);
if (failures.length > 40) console.log(`… and ${failures.length - 40} more`);
process.exit(failures.length ? 1 : 0);
