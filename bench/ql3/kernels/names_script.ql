// Computed names at script level: ten million steps on a pool of plain
// objects read and written through names taken from an Array, and one fixed
// name, as content scripts write them (top-level vars, no class).
var names: Array = ["alpha", "beta", "gamma", "delta", "x", "y", "width", "height"];
var pool: Array = [];
for (var k: int = 0; k < 16; k++) {
    var made: Object = {};
    for (var j: int = 0; j < 8; j++) made[names[j]] = k + j;
    pool.push(made);
}
for (var i: int = 0; i < 10000000; i++) {
    var o: * = pool[i & 15];
    var n: * = names[i & 7];
    var m: * = names[(i + 3) & 7];
    o[n] = (o[n] + o[m] + o.alpha) % 65536;
}
var sum: * = 0;
for (k = 0; k < 16; k++) for (j = 0; j < 8; j++) sum = sum + pool[k][names[j]];
print(sum);
