// Calls through Function values: a closure over a local, a function
// expression called directly and through call and apply, and a method
// closure taken from an instance.
class Counter {
    public var count: int = 0;
    public function bump(n: int): int {
        count = (count + n) % 65521;
        return count;
    }
}
function makeAdder(k: int): Function {
    return function (n: int): int { return (n + k) % 1009; };
}
var add: Function = makeAdder(3);
var mix: Function = function (a: *, b: *): * { return (a * 3 + b) % 1013; };
var counter: Counter = new Counter();
var bump: Function = counter.bump;
var sum: int = 0;
for (var i: int = 0; i < 3000000; i++) {
    sum = (sum + add(i) + mix(i, sum) + mix.call(null, sum, i) + bump(i)) % 1000003;
    if ((i & 7) == 0) sum = (sum + mix.apply(null, [i, 7])) % 1000003;
}
print(sum, counter.count);
