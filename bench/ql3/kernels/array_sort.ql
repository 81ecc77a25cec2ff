// Sorting an Array of pseudo-random values with a compare function.
var a: Array = new Array(2000);
var seed: Number = 42;
var check: Number = 0;
for (var round: int = 0; round < 10; round++) {
    for (var i: int = 0; i < 2000; i++) {
        seed = (seed * 16807) % 2147483647;
        a[i] = int(seed % 1000000) - 500000;
    }
    a.sort(function (x: *, y: *): Number { return x - y; });
    for (var j: int = 0; j < 2000; j += 97) check += a[j];
}
print(a[0], a[1999], check);
