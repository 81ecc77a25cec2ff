// Method calls and closure calls.
class Acc {
    public var total: int = 0;
    public function add(n: int): int {
        total = (total + n) % 1000003;
        return total;
    }
}
function makeStep(k: int): Function {
    return function (n: int): int { return (n * k) % 1009; };
}
var acc: Acc = new Acc();
var step: Function = makeStep(7);
var sum: int = 0;
for (var i: int = 0; i < 3000000; i++) {
    sum = (sum + acc.add(i) + step(i)) % 1000003;
}
print(sum, acc.total);
