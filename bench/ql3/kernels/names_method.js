// Computed names inside a class method: the pool of plain objects and the
// names held in the instance's fields, read and written through locals.
class Mixer {
    constructor() {
        this.names = ["alpha", "beta", "gamma", "delta", "x", "y", "width", "height"];
        this.pool = [];
        for (let k = 0; k < 16; k++) {
            const made = {};
            for (let j = 0; j < 8; j++) made[this.names[j]] = k + j;
            this.pool.push(made);
        }
    }
    run(steps) {
        for (let i = 0; i < steps; i++) {
            const o = this.pool[i & 15];
            const n = this.names[i & 7];
            const m = this.names[(i + 3) & 7];
            o[n] = (o[n] + o[m] + o.alpha) % 65536;
        }
    }
    sum() {
        let total = 0;
        for (let k = 0; k < 16; k++) for (let j = 0; j < 8; j++) total = total + this.pool[k][this.names[j]];
        return total;
    }
}
const mixer = new Mixer();
mixer.run(10000000);
console.log(mixer.sum());
