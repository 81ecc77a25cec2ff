// == converts, === does not; objects compare by identity.
print(1 == "1", 1 === "1", null == undefined, null === undefined, NaN == NaN, 0 == -0, "" == 0, "0" == false);
var a: Object = {};
var b: Object = {};
var c: Object = a;
print(a == b, a == c, a === c);
print(1 != 2, "a" !== "a", [1] == [1]);
var x: int = 5;
var y: Number = 5.0;
var z: uint = 5;
print(x == y, x === y, y === z);

// Untyped values compared in pairs: ints, doubles computed two ways (equal
// by value, whatever their words), NaN, -0 against 0, a string, a Boolean,
// null and undefined.
function equalRow(values: Array, i: int): String {
    var row: String = "";
    var a: * = values[i];
    for (var j: int = 0; j < values.length; j++) {
        var b: * = values[j];
        row += a == b ? "1" : "0";
    }
    return row;
}
var values: Array = [3, 1 + 2, 2.5, 5 / 2, NaN, 0 * -1, 0, 4000000000, 2000000000 * 2, "3", true, null, undefined,
                     Math.pow(2, -1000), Math.pow(2, -999) / 2];
var unequal: int = 0;
for (var i: int = 0; i < values.length; i++) {
    print(equalRow(values, i));
    for (var j: int = 0; j < values.length; j++) {
        var p: * = values[i];
        var q: * = values[j];
        if (p != q) unequal++;
    }
}
print(unequal);
