// for-in over dictionaries: plain objects of 32 named entries each, every
// entry visited and read back through its name, then one entry rewritten.
var dicts: Array = [];
for (var d: int = 0; d < 64; d++) {
    var made: Object = {};
    for (var e: int = 0; e < 32; e++) made["key" + e] = d * 32 + e;
    dicts.push(made);
}
var sum: * = 0;
var visits: int = 0;
for (var round: int = 0; round < 200000; round++) {
    var dict: * = dicts[round & 63];
    for (var name: String in dict) {
        sum = (sum + dict[name]) % 1000003;
        visits++;
    }
    dict["key" + (round & 31)] = round;
}
print(sum, visits);
