// The % of untyped values by an int: small ints of both signs, fractions,
// numbers past the small-integer range, strings, undefined, a zero divisor,
// and an object whose valueOf runs exactly once per use.
var calls: int = 0;
var counted: Object = {valueOf: function (): Number { calls++; return 17; }};
var values: Array = [7, -7, 0, 5.5, 536870915, -536870915, "9", undefined, null, counted];
var zero: int = 0;
var out: Array = [];
for (var i: int = 0; i < values.length; i++) {
    var v: * = values[i];
    out.push(v % 4, v % zero, v % -4);
}
print(out.join(" "));
print(calls, 1 / (values[2] % 4), 1 / (-8 % 4));
