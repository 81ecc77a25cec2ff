// Method calls and closure calls.
class Acc {
  constructor() { this.total = 0; }
  add(n) { this.total = (this.total + n) % 1000003; return this.total; }
}
function makeStep(k) { return function (n) { return (n * k) % 1009; }; }
const acc = new Acc();
const step = makeStep(7);
let sum = 0;
for (let i = 0; i < 3000000; i++) {
  sum = (sum + acc.add(i) + step(i)) % 1000003;
}
console.log(sum, acc.total);
