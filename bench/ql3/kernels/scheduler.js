// A round-robin scheduler: two million steps, each a virtual call of an
// overridden method on a task taken from an array.
class Task {
    constructor() { this.count = 0; }
    step(t) { return 0; }
}
class Adder extends Task {
    constructor(k) { super(); this.k = k; }
    step(t) {
        this.count++;
        return (t + this.k) & 1023;
    }
}
class Mixer extends Task {
    constructor() { super(); this.s = 1; }
    step(t) {
        this.count++;
        this.s = (this.s * 31 + t) & 65535;
        return this.s;
    }
}
class Counter extends Task {
    step(t) {
        this.count++;
        return this.count & 255;
    }
}
const tasks = [new Adder(3), new Mixer(), new Counter(), new Adder(7), new Mixer()];
const n = tasks.length;
let sum = 0;
for (let i = 0; i < 2000000; i++) {
    const task = tasks[i % n];
    sum = (sum + task.step(i)) & 16777215;
}
console.log(sum + " " + tasks[0].count + " " + tasks[4].count);
