// for-in over dictionaries: plain objects of 32 named entries each, every
// entry visited and read back through its name, then one entry rewritten.
var dicts = [];
for (var d = 0; d < 64; d++) {
    var made = {};
    for (var e = 0; e < 32; e++) made["key" + e] = d * 32 + e;
    dicts.push(made);
}
var sum = 0;
var visits = 0;
for (var round = 0; round < 200000; round++) {
    var dict = dicts[round & 63];
    for (var name in dict) {
        sum = (sum + dict[name]) % 1000003;
        visits++;
    }
    dict["key" + (round & 31)] = round;
}
console.log(sum, visits);
