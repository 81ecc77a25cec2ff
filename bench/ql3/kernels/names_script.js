// Computed names at script level: a pool of plain objects read and written
// through names taken from an array, and one fixed name.
var names = ["alpha", "beta", "gamma", "delta", "x", "y", "width", "height"];
var pool = [];
for (var k = 0; k < 16; k++) {
    var made = {};
    for (var j = 0; j < 8; j++) made[names[j]] = k + j;
    pool.push(made);
}
for (var i = 0; i < 10000000; i++) {
    var o = pool[i & 15];
    var n = names[i & 7];
    var m = names[(i + 3) & 7];
    o[n] = (o[n] + o[m] + o.alpha) % 65536;
}
var sum = 0;
for (k = 0; k < 16; k++) for (j = 0; j < 8; j++) sum = sum + pool[k][names[j]];
console.log(sum);
