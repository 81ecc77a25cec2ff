// Computed names inside a class method: the pool of plain objects and the
// names held in the instance's fields, read and written through locals.
class Mixer {
    private var names: Array = ["alpha", "beta", "gamma", "delta", "x", "y", "width", "height"];
    private var pool: Array = [];
    public function Mixer() {
        for (var k: int = 0; k < 16; k++) {
            var made: Object = {};
            for (var j: int = 0; j < 8; j++) made[names[j]] = k + j;
            pool.push(made);
        }
    }
    public function run(steps: int): void {
        for (var i: int = 0; i < steps; i++) {
            var o: * = pool[i & 15];
            var n: * = names[i & 7];
            var m: * = names[(i + 3) & 7];
            o[n] = (o[n] + o[m] + o.alpha) % 65536;
        }
    }
    public function sum(): * {
        var total: * = 0;
        for (var k: int = 0; k < 16; k++) for (var j: int = 0; j < 8; j++) total = total + pool[k][names[j]];
        return total;
    }
}
var mixer: Mixer = new Mixer();
mixer.run(10000000);
print(mixer.sum());
