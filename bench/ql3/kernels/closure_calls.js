// Calls through function values: a closure over a local, a function
// expression called directly and through call and apply, and a method
// bound to an instance.
class Counter {
    constructor() { this.count = 0; }
    bump(n) {
        this.count = (this.count + n) % 65521;
        return this.count;
    }
}
function makeAdder(k) {
    return function (n) { return (n + k) % 1009; };
}
const add = makeAdder(3);
const mix = function (a, b) { return (a * 3 + b) % 1013; };
const counter = new Counter();
const bump = counter.bump.bind(counter);
let sum = 0;
for (let i = 0; i < 3000000; i++) {
    sum = (sum + add(i) + mix(i, sum) + mix.call(null, sum, i) + bump(i)) % 1000003;
    if ((i & 7) == 0) sum = (sum + mix.apply(null, [i, 7])) % 1000003;
}
console.log(sum, counter.count);
