// Remainders of untyped values by ints written straight to dynamic
// properties: int values (the machine's remainder), negative ones, -0,
// Numbers past the int range and with fractions, Strings, an object with
// valueOf, undefined and null, and a zero or negative divisor.
var values: Array = [0, 7, 65535, 65536, 70000, -1, -70000, -0, 4294967296, 2.5, -2.5, "9", "x", true, null,
                     undefined, {valueOf: function (): * { return 12; }}];
var o: Object = {};
var out: Array = [];
for (var i: int = 0; i < values.length; i++) {
    var v: * = values[i];
    o.a = v % 65536;
    o.b = v % 3;
    o.c = v % -4;
    o.d = v % 0;
    out.push(String(o.a) + "/" + String(o.b) + "/" + String(o.c) + "/" + String(o.d) + (1 / o.a < 0 ? "neg" : ""));
}
print(out.join(" "));
// In a loop over objects of one layout, the values staying ints.
var objects: Array = [{x: 1, y: 1}, {x: 2, y: 3}];
for (var k: int = 0; k < 100; k++) {
    var p: * = objects[k & 1];
    p.x = (p.x + p.y) % 97;
    p.y = (p.y * 5 + p.x) % 1000;
}
print(objects[0].x, objects[0].y, objects[1].x, objects[1].y);
