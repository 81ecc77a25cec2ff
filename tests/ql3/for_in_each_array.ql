// for-in visits an array's indexes, for each its values.
var a: Array = ["x", "y", "z"];
var keys: String = "";
for (var k: String in a) keys += k;
print(keys);
var vals: String = "";
for each (var v: String in a) vals += v;
print(vals);
var total: int = 0;
for each (var n: int in [1, 2, 3, 4]) total += n;
print(total);
var holes: Array = [];
holes[1] = "b";
holes[3] = "d";
var seen: Array = [];
for (var h: String in holes) seen.push(h);
seen.sort();
print(seen.join(","));
