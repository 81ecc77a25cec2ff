// Differential test of the value functions of compiled code:
//   node values.mjs path/to/value_helper_oracle
// Runs every function on a table of operands (the bounds of the 29-bit int
// atoms, ToInt32 of large and negative values, NaN and -0, shifts by 32 and
// more, mixed int/uint/Number operands, Strings of numbers) and checks each
// answer against this engine where the functions follow its semantics, and
// against the VM's own rules where they do not (which atom form a value is
// boxed in, the saturating truncation of Number atoms, the null String for
// null and undefined). Number texts and parses follow the list of deliberate
// differences of the VM core's own differential tests.
import { commandLine, runOracle } from '../../../core/tests/differential/driver.mjs';
import { formatExceptions, parseExceptions, whitespaceException } from '../../../core/tests/differential/exceptions.mjs';
import { bitsOf, fromBits } from '../../../core/tests/differential/exact.mjs';

const { oracle } = commandLine('node values.mjs value_helper_oracle');

const B28 = 2 ** 28;
const hex4 = (s) => (s.length ? [...s].map((c) => c.charCodeAt(0).toString(16).padStart(4, '0')).join('') : '~');

// Operands by native form: { req: the oracle's text, v: the engine's value }.
const ints = [0, 1, -1, 5, 7, -8, 31, 32, 33, 64, B28 - 1, -B28, B28, -B28 - 1, 2 ** 31 - 1, -(2 ** 31), 123456789, -987654321]
  .map((i) => ({ req: 'i' + i, v: i }));
const uints = [0, 1, 5, 0x0fffffff, 0x10000000, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff]
  .map((u) => ({ req: 'u' + u, v: u }));
const doubleValues = [0, -0, 0.5, -0.5, 1.5, -1.5, 3.7, -3.7, 5, -1, NaN, Infinity, -Infinity, 2 ** 31, -(2 ** 31), 2 ** 31 - 1,
  -(2 ** 31) - 1, 2 ** 32, 2 ** 32 + 5, -(2 ** 32) - 5, 4294967295, B28 - 1, B28, -B28, -B28 - 1, 1e10, -1e10, 0.1, 1e21, 1.5e300,
  5e-324, 2 ** 53 + 2];
const doubles = doubleValues.map((d) => ({ req: 'd' + bitsOf(d), v: d }));
const stringValues = ['', 'a', 'abc', '12', ' 3 ', '-0', '1e3', '0x1F', 'Infinity'];
const strings = [...stringValues.map((s) => ({ req: 's' + hex4(s), v: s })), { req: 'S', v: null }];
const bools = [0, 1].map((b) => ({ req: 'i' + b, v: b }));
const atoms = [
  { req: 'au', v: undefined }, { req: 'an', v: null }, { req: 'ab0', v: false }, { req: 'ab1', v: true },
  ...[0, 5, -1, B28 - 1, -B28].map((i) => ({ req: 'ai' + i, v: i })),
  ...[3.7, -3.7, NaN, -0, 2 ** 31, -(2 ** 31) - 1, 2 ** 32 + 5, -1e10, Infinity, 1e21, 0.5].map((d) => ({ req: 'ad' + bitsOf(d), v: d })),
  // Double atoms holding small integers (made by arithmetic, never by boxing).
  ...[5, 0].map((d) => ({ req: 'aD' + bitsOf(d), v: d })),
  ...stringValues.map((s) => ({ req: 'as' + hex4(s), v: s })),
];
const numberAtoms = atoms.filter((a) => typeof a.v === 'number');
const byForm = { i: ints, u: uints, d: doubles, s: strings, a: atoms, b: bools, n: numberAtoms };

// The engine's conversions, through the deliberate differences.
function toNumber(v) {
  if (typeof v !== 'string') return Number(v);
  const s = whitespaceException.map(v);
  const rule = parseExceptions.find((e) => e.ops.includes('N') && e.applies(s, { op: 'N', s }));
  return rule ? rule.expected(s, { op: 'N', s }) : Number(s);
}
function toStr(v) {
  if (typeof v !== 'number') return String(v);
  const c = { op: 'S', x: v };
  const rule = formatExceptions.find((e) => e.applies(c));
  return rule ? rule.expected(c) : String(v);
}
const plus = (a, b) => {
  const pa = a;
  const pb = b;
  if (typeof pa === 'string' || typeof pb === 'string') return toStr(pa) + toStr(pb);
  return toNumber(pa) + toNumber(pb);
};

// Answers in the oracle's encoding.
const I = (x) => 'i' + (x | 0);
const U = (x) => 'u' + (x >>> 0);
const D = (x) => 'd' + bitsOf(x);
const B = (x) => 'i' + (x ? 1 : 0);
const S = (x) => (x === null ? 'S' : 's' + hex4(x));
// The atom a Number is boxed in: an int atom when integral, in 29 bits and not -0.
const numberAtom = (x) => (Number.isInteger(x) && x >= -B28 && x < B28 && !Object.is(x, -0) ? 'Ai' + x : 'Ad' + bitsOf(x));
const A = (x) => {
  if (x === undefined) return 'Au';
  if (x === null) return 'An';
  if (typeof x === 'boolean') return x ? 'Ab1' : 'Ab0';
  if (typeof x === 'number') return numberAtom(x);
  return 'A' + S(x);
};
// Truncation toward zero, saturated (NaN 0).
const saturate = (x, lo, hi) => (Number.isNaN(x) ? 0 : Math.min(hi, Math.max(lo, Math.trunc(x))));

// function: [operand forms, expected answer]
const N = toNumber;
const table = {
  aotBooleanToAtom: ['b', (b) => A(b === 1)],
  aotIntToAtom: ['i', (i) => numberAtom(i)],
  aotUintToAtom: ['u', (u) => numberAtom(u)],
  aotNumberToAtom: ['d', (d) => numberAtom(d)],
  // The atom itself, in the form it came (a double atom stays one).
  aotCoerceToObjectAtom: ['a', (a, [o]) => (a === undefined ? 'An' : o.req.startsWith('aD') ? 'Ad' + o.req.slice(2) : A(a))],
  aotCheckAtomNotNull: ['a', (a) => (a === undefined ? 'E1010' : a === null ? 'E1009' : 'ok')],
  aotBooleanAtomToBool: ['a', (a) => B(a === true)],
  aotBoolNormalize: ['i', (i) => B(i !== 0)],
  aotNotBoolean: ['i', (i) => B(i === 0)],
  aotTestBoolean: ['i', (i) => B(i === 1)],
  aotNumberToBoolean: ['d', (d) => B(Boolean(d))],
  aotAtomToBoolean: ['a', (a) => B(Boolean(a))],
  aotStringToBoolean: ['s', (s) => B(Boolean(s))],
  aotNotAtom: ['a', (a) => B(!a)],
  aotNotString: ['s', (s) => B(!s)],
  aotAtomToInt: ['a', (a) => I(N(a))],
  aotNumberToInt: ['d', (d) => I(d)],
  aotNumberAtomToInt: ['n', (a) => I(saturate(a, -(2 ** 31), 2 ** 31 - 1))],
  aotNumberAtomToUint: ['n', (a) => U(Number.isInteger(a) && a >= -B28 && a < B28 && !Object.is(a, -0) ? a : saturate(a, 0, 2 ** 32 - 1))],
  aotIntToNumber: ['i', (i) => D(i)],
  aotUintToNumber: ['u', (u) => D(u)],
  aotAtomToNumber: ['a', (a) => D(N(a))],
  aotAtomToString: ['a', (a) => S(a === null || a === undefined ? null : toStr(a))],
  aotAtomToStringConvert: ['a', (a) => S(toStr(a))],
  aotUintToString: ['u', (u) => S(toStr(u))],
  aotTypeOf: ['a', (a) => S(typeof a)],
  aotDoubleToExactInt: ['d', (d) => (Number.isInteger(d) && (d | 0) === d ? I(d) : 'i-')],
  aotAddInt: ['ii', (a, b) => I(a + b)],
  aotSubtractInt: ['ii', (a, b) => I(a - b)],
  aotMultiplyInt: ['ii', (a, b) => I(Math.imul(a, b))],
  aotIncrementInt: ['i', (a) => I(a + 1)],
  aotDecrementInt: ['i', (a) => I(a - 1)],
  aotBitAnd: ['ii', (a, b) => I(a & b)],
  aotBitOr: ['ii', (a, b) => I(a | b)],
  aotShiftLeft: ['ii', (a, b) => I(a << b)],
  aotShiftRight: ['ii', (a, b) => I(a >> b)],
  aotAddNumber: ['dd', (a, b) => D(a + b)],
  aotSubtractNumber: ['dd', (a, b) => D(a - b)],
  aotMultiplyNumber: ['dd', (a, b) => D(a * b)],
  aotDivideNumber: ['dd', (a, b) => D(a / b)],
  aotIncrementNumber: ['d', (a) => D(a + 1)],
  aotDecrementNumber: ['d', (a) => D(a - 1)],
  aotNegateNumber: ['d', (a) => D(-a)],
  aotAbsNumber: ['d', (a) => D(Math.abs(a))],
  aotAddNumberUint: ['du', (a, b) => D(a + b)],
  aotMultiplyNumberUint: ['du', (a, b) => D(a * b)],
  aotMultiplyNumberInt: ['di', (a, b) => D(a * b)],
  aotMultiplyIntNumber: ['id', (a, b) => D(a * b)],
  aotMultiplyIntInt: ['ii', (a, b) => D(a * b)],
  aotMultiplyUintUint: ['uu', (a, b) => D(a * b)],
  aotSubtractIntInt: ['ii', (a, b) => D(a - b)],
  aotSubtractUintUint: ['uu', (a, b) => D(a - b)],
  aotSubtractIntNumber: ['id', (a, b) => D(a - b)],
  aotDivideNumberInt: ['di', (a, b) => D(a / b)],
  aotDivideIntNumber: ['id', (a, b) => D(a / b)],
  aotDivideIntInt: ['ii', (a, b) => D(a / b)],
  aotIncrementUint: ['u', (a) => D(a + 1)],
  aotIncrementIntNumber: ['i', (a) => D(a + 1)],
  aotDecrementUint: ['u', (a) => D(a - 1)],
  aotDecrementIntNumber: ['i', (a) => D(a - 1)],
  aotModuloNumberInt: ['di', (a, b) => D(a % b)],
  aotDivideAtomInt: ['ai', (a, b) => D(N(a) / b)],
  aotSqrt: ['d', (a) => D(Math.sqrt(a))],
  aotFloor: ['d', (a) => D(Math.floor(a))],
  // The generic comparisons: the engine's own ==, === and <.
  aotEqualsAtomAtom: ['aa', (a, b) => B(a == b)],
  aotEqualsAtomInt: ['ai', (a, b) => B(a == b)],
  aotEqualsUintAtom: ['ua', (a, b) => B(a == b)],
  aotEqualsAtomString: ['as', (a, b) => B(a == b)],
  aotEqualsStringAtom: ['sa', (a, b) => B(a == b)],
  aotEqualsStringString: ['ss', (a, b) => B(a == b)],
  aotEqualsAtomBoolean: ['ab', (a, b) => B(a == (b === 1))],
  aotStrictEqualsAtomAtom: ['aa', (a, b) => B(a === b)],
  aotStrictEqualsAtomInt: ['ai', (a, b) => B(a === b)],
  aotStrictEqualsIntAtom: ['ia', (a, b) => B(a === b)],
  aotStrictEqualsAtomUint: ['au', (a, b) => B(a === b)],
  aotStrictEqualsAtomNumber: ['ad', (a, b) => B(a === b)],
  aotStrictEqualsAtomString: ['as', (a, b) => B(a === b)],
  aotStrictEqualsStringAtom: ['sa', (a, b) => B(a === b)],
  aotStrictEqualsStringString: ['ss', (a, b) => B(a === b)],
  aotLessAtomInt: ['ai', (a, b) => B(N(a) < b)],
  aotLessUintAtom: ['ua', (a, b) => B(typeof b === 'string' ? a < N(b) : a < b)],
  aotGreaterAtomInt: ['ai', (a, b) => B(N(a) > b)],
  aotGreaterUintAtom: ['ua', (a, b) => B(typeof b === 'string' ? a > N(b) : a > b)],
  // The + operator with a String operand; a String result is the text of a
  // Number sum (a null String meeting a number).
  aotAddStringString: ['ss', (a, b) => S(toStr(plus(a, b)))],
  aotAddStringAtom: ['sa', (a, b) => S(toStr(plus(a, b)))],
  aotAddAtomString: ['as', (a, b) => S(toStr(plus(a, b)))],
  aotAddStringNumber: ['sd', (a, b) => S(toStr(plus(a, b)))],
  aotAddStringInt: ['si', (a, b) => S(toStr(plus(a, b)))],
  aotAddStringUint: ['su', (a, b) => S(toStr(plus(a, b)))],
  aotAddStringBoolean: ['sb', (a, b) => S(toStr(plus(a, b === 1)))],
  aotAddStringStringToAtom: ['ss', (a, b) => A(plus(a, b))],
  aotAddStringAtomToAtom: ['sa', (a, b) => A(plus(a, b))],
  aotAddAtomStringToAtom: ['as', (a, b) => A(plus(a, b))],
  aotAddAtomInt: ['ai', (a, b) => A(plus(a, b))],
  aotAddAtoms: ['aa', (a, b) => A(plus(a, b))],
  aotAddAtomsInRun: ['aa', (a, b) => A(plus(a, b))],
  aotModuloAtomInt: ['ai', (a, b) => A(toNumber(a) % b)],
  aotEqualsAtoms: ['aa', (a, b) => B(a == b)],
  aotStrictEqualsAtoms: ['aa', (a, b) => B(a === b)],
};

// The native comparisons: every operator on every pair of forms it takes.
const ops = { Equals: (a, b) => a == b, Less: (a, b) => a < b, Greater: (a, b) => a > b, LessEqual: (a, b) => a <= b,
  GreaterEqual: (a, b) => a >= b };
const forms = { Int: 'i', Uint: 'u', Number: 'd' };
const natives = ['EqualsIntInt', 'EqualsUintUint', 'EqualsIntUint', 'EqualsUintInt', 'EqualsNumberNumber', 'EqualsNumberInt',
  'EqualsIntNumber', 'EqualsNumberUint', 'EqualsUintNumber', 'LessIntInt', 'LessUintUint', 'LessIntUint', 'LessNumberNumber',
  'LessNumberInt', 'LessNumberUint', 'LessIntNumber', 'GreaterIntInt', 'GreaterUintUint', 'GreaterUintInt',
  'GreaterNumberNumber', 'GreaterNumberInt', 'GreaterNumberUint', 'GreaterUintNumber', 'GreaterIntNumber', 'LessEqualIntInt',
  'LessEqualUintInt', 'LessEqualNumberNumber', 'LessEqualNumberInt', 'GreaterEqualIntInt', 'GreaterEqualUintInt',
  'GreaterEqualNumberNumber', 'GreaterEqualNumberInt'];
for (const n of natives) {
  const [, op, f1, f2] = n.match(/^(Equals|LessEqual|GreaterEqual|Less|Greater)(Int|Uint|Number)(Int|Uint|Number)$/);
  table['aot' + n] = [forms[f1] + forms[f2], (a, b) => B(ops[op](a, b))];
}

// Every function the oracle knows on every combination of its operands.
const cases = [];
const combine = (formsLeft, chosen) => {
  if (!formsLeft.length) return [chosen];
  return byForm[formsLeft[0]].flatMap((x) => combine(formsLeft.slice(1), [...chosen, x]));
};
for (const [name, [argForms, expect]] of Object.entries(table)) {
  for (const operands of combine([...argForms], [])) {
    const req = [name, ...operands.map((o) => o.req)].join(' ');
    cases.push({ req, expected: expect(...operands.map((o) => o.v), operands) });
  }
}

const answers = runOracle(oracle, cases.map((c) => c.req));
const failures = [];
cases.forEach((c, i) => {
  if (answers[i] !== c.expected) failures.push(`${c.req}: got ${answers[i]}, expected ${c.expected}`);
});
if (failures.length) {
  console.log(failures.slice(0, 60).join('\n'));
  console.log(`${failures.length} of ${cases.length} cases differ`);
  process.exit(1);
}
console.log(`${cases.length} cases agree`);
