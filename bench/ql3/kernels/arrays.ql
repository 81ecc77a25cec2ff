// Filling an array and summing it.
var a: Array = [];
var sum: Number = 0;
for (var round: int = 0; round < 10; round++) {
    for (var i: int = 0; i < 1000000; i++) a[i] = (i + round) % 1000;
    for (var j: int = 0; j < 1000000; j++) sum += a[j];
}
print(a.length, sum);
