// Rest parameters: none, some, after fixed parameters.
function sum(...values): Number {
    var t: Number = 0;
    for (var i: int = 0; i < values.length; i++) t += values[i];
    return t;
}
print(sum(), sum(1), sum(1, 2, 3.5));
function tagged(tag: String, ...rest): String { return tag + ":" + rest.length + ":" + rest.join("|"); }
print(tagged("a"), tagged("b", 1, "two", true));
function isArray(...rest): Boolean { return rest is Array; }
print(isArray());
var f: Function = sum;
print(f(4, 5, 6));
