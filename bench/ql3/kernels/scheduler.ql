// A round-robin scheduler: two million steps, each a virtual call of an
// overridden method on a task taken from a Vector.<Task>.
class Task {
    public var count: int = 0;
    public function step(t: int): int { return 0; }
}
class Adder extends Task {
    private var k: int;
    public function Adder(k: int) { this.k = k; }
    override public function step(t: int): int {
        count++;
        return (t + k) & 1023;
    }
}
class Mixer extends Task {
    private var s: int = 1;
    override public function step(t: int): int {
        count++;
        s = (s * 31 + t) & 65535;
        return s;
    }
}
class Counter extends Task {
    override public function step(t: int): int {
        count++;
        return count & 255;
    }
}
var tasks: Vector.<Task> = new Vector.<Task>();
tasks.push(new Adder(3));
tasks.push(new Mixer());
tasks.push(new Counter());
tasks.push(new Adder(7));
tasks.push(new Mixer());
var n: int = tasks.length;
var sum: int = 0;
for (var i: int = 0; i < 2000000; i++) {
    var task: Task = tasks[i % n];
    sum = (sum + task.step(i)) & 16777215;
}
print(sum, tasks[0].count, tasks[4].count);
