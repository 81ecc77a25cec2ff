// Sorting a Vector.<Number> of pseudo-random values with a compare function.
var v: Vector.<Number> = new Vector.<Number>(2000);
var seed: Number = 42;
var check: Number = 0;
for (var round: int = 0; round < 10; round++) {
    for (var i: int = 0; i < 2000; i++) {
        seed = (seed * 16807) % 2147483647;
        v[i] = (seed % 1000000) / 8 - 62500;
    }
    v.sort(function (a: Number, b: Number): Number { return a - b; });
    for (var j: int = 0; j < 2000; j += 97) check += v[j];
}
print(v[0], v[1999], check);
