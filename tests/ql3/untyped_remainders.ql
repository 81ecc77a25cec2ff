// Remainders of untyped values by an int, kept in an untyped variable, made
// an untyped value and returned as one: int values, negative ones and a
// negative zero, Numbers, strings, an object's valueOf, NaN and Infinity.
var values: Array = [17, -17, -20, 0, 4.5, -0.5, "23", "x", {valueOf: function (): * { return 41; }}, NaN,
                     Infinity, -Infinity, 2147483647, -2147483648, 1e20];
function shown(v: *): String {
    return v === 0 && 1 / v < 0 ? "-0" : String(v);
}
function remainder(v: *): * {
    return v % 10;
}
var kept: * = 0;
var asAny: Array = [];
var returned: Array = [];
var stored: Array = [];
for each (var v: * in values) {
    kept = v % 10;
    stored.push(shown(kept));
    var any: * = v % 7;
    asAny.push(shown(any));
    returned.push(shown(remainder(v)));
}
print("kept: " + stored.join(" "));
print("untyped local: " + asAny.join(" "));
print("returned: " + returned.join(" "));
