// The number formatting methods over a generated table of values: each row
// of the global rows is [value, method, argument, text], the method named as
// called ("toFixed" on a Number, "int.toFixed" on an int, and so on).
package {
    public var rows: Array = [];

    var state: int = 20261217;
    // The next value of a 32-bit xorshift generator.
    function next(): int {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        return state;
    }

    function put(value: Number, method: String, argument: int, text: String): void {
        rows.push([value, method, argument, text]);
    }

    var radixes: Array = [10, 2, 7, 16, 36];
    var fixed: Array = [0, 2, 7, 20];
    var exponential: Array = [0, 3, 12, 20];
    var precision: Array = [1, 4, 12, 21];

    function formatNumber(x: Number): void {
        for each (var r: int in radixes) put(x, "toString", r, x.toString(r));
        for each (var f: int in fixed) put(x, "toFixed", f, x.toFixed(f));
        for each (var e: int in exponential) put(x, "toExponential", e, x.toExponential(e));
        for each (var p: int in precision) put(x, "toPrecision", p, x.toPrecision(p));
    }
    // The same through int's and uint's own methods.
    function formatInt(i: int): void {
        for each (var r: int in radixes) put(i, "int.toString", r, i.toString(r));
        for each (var f: int in fixed) put(i, "int.toFixed", f, i.toFixed(f));
        for each (var e: int in exponential) put(i, "int.toExponential", e, i.toExponential(e));
        for each (var p: int in precision) put(i, "int.toPrecision", p, i.toPrecision(p));
    }
    function formatUint(u: uint): void {
        for each (var r: int in radixes) put(u, "uint.toString", r, u.toString(r));
        for each (var f: int in fixed) put(u, "uint.toFixed", f, u.toFixed(f));
        for each (var e: int in exponential) put(u, "uint.toExponential", e, u.toExponential(e));
        for each (var p: int in precision) put(u, "uint.toPrecision", p, u.toPrecision(p));
    }

    // Values whose texts are known to be hard: ties, carries, the limits.
    var fixedValues: Array = [0, -0, NaN, Infinity, -Infinity, 1, -1, 0.5, -1.5, 2.5, 1.005, 0.1, 0.3,
        123.456, 99.99, 9.995, 0.000123, 1e-6, 1e-7, 1.5e-7, 1e20, 1e21, 1.2345678901234567e25,
        Number.MAX_VALUE, Number.MIN_VALUE, 2.2250738585072014e-308, 9007199254740992, 9007199254740994,
        2147483648, -2147483648, 4294967295, 4294967296, 1 / 3, 2 / 3, 5e-324 * 3];
    for each (var v: Number in fixedValues) formatNumber(v);

    // Generated: random digits at random scales, and 32-bit integers.
    for (var n: int = 0; n < 150; n++) {
        var digits: Number = (next() >>> 0) * 4294967296 + (next() >>> 0);
        var scale: int = int((next() >>> 0) % 60) - 40;
        var x: Number = digits / 1e9 * Math.pow(10, scale);
        formatNumber((next() & 1) ? -x : x);
        formatNumber(int((next() >>> 0) % 100000) / 100);
    }
    for (var k: int = 0; k < 20; k++) {
        var i: int = next();
        formatNumber(i);
        formatInt(i);
        formatUint(uint(i));
    }
}
