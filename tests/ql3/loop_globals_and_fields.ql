// Loops over globals and over the receiver's own fields, whose offsets are
// looked up once before the loop: values changed by methods the loop calls,
// a global given a value of another class, a throw out of the middle of a
// loop, and elements of a Vector.<T> read by a remainder of any sign.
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
class Meddler extends Task {
    // Changes the loop's own globals from inside the loop.
    override public function step(t: int): int {
        count++;
        if (t == 7) i += 3;
        if (t == 13) sum = 1000;
        if (t == 22) n = 2;
        return 1;
    }
}
class Thrower extends Task {
    override public function step(t: int): int {
        count++;
        if (count % 5 == 3) throw new Error("stop at " + t);
        return 2;
    }
}
class Strider {
    public var total: int = 0;
    public var steps: int = 0;
    public var last: Task;
    public var name: String = "w";
    // A loop over the receiver's fields, with a call that changes them.
    public function walk(list: Vector.<Task>, rounds: int): int {
        for (var r: int = 0; r < rounds; r++) {
            last = list[r % list.length];
            total += last.step(r);
            steps++;
            if (r == 3) bump();
            name = name.length < 6 ? name + r : name;
        }
        return total;
    }
    public function bump(): void {
        total += 100;
        steps += 10;
    }
}
class FarStrider extends Strider {
    public var extra: Number = 0.5;
}

var tasks: Vector.<Task> = new Vector.<Task>();
tasks.push(new Adder(3));
tasks.push(new Meddler());
tasks.push(new Adder(7));
var n: int = tasks.length;
var sum: int = 0;
var task: Task;
var i: int;
var seen: Array = [];
for (i = 0; i < 30; i++) {
    task = tasks[i % n];
    sum = (sum + task.step(i)) & 16777215;
    seen.push(i);
}
print(sum, n, i, seen.length, seen.join(","));
print(tasks[0].count, tasks[1].count, tasks[2].count, task == tasks[1]);

// The global holding a task takes an object of another class and null.
var holder: Object = new Strider();
var kinds: Array = [];
for (var j: int = 0; j < 4; j++) {
    holder = (j & 1) ? tasks[0] : new Strider();
    kinds.push(holder is Task ? "task" : "strider");
    if (j == 2) holder = null;
}
print(kinds.join(" "), holder is Task);

// A throw out of the middle of a loop over globals leaves them as they were.
var throwing: Vector.<Task> = new Vector.<Task>();
throwing.push(new Adder(1));
throwing.push(new Thrower());
sum = 0;
try {
    for (i = 0; i < 100; i++) {
        task = throwing[i % 2];
        sum += task.step(i);
    }
} catch (e: Error) {
    print(e.message, i, sum, task == throwing[1]);
}

// Remainders of any sign as Vector.<T> indexes.
var labelled: Vector.<Task> = new Vector.<Task>();
for (var c: int = 0; c < 3; c++) {
    labelled.push(new Task());
    labelled[c].count = 100 + c;
}
var picks: Array = [];
var dividends: Array = [7, -6, -5, 0, 2147483647, -2147483648];
var divisors: Array = [3, -3, 1, -1];
for (var a: int = 0; a < dividends.length; a++) {
    for (var b: int = 0; b < divisors.length; b++) {
        var x: int = dividends[a];
        var y: int = divisors[b];
        try {
            picks.push(labelled[x % y].count);
        } catch (err: RangeError) {
            picks.push("R" + err.errorID);
        }
    }
}
print(picks.join(" "));
var zero: int = 0;
try {
    print(labelled[5 % zero]);
} catch (err2: Error) {
    print("by zero", err2.errorID);
}
var empty: Vector.<Task> = null;
try {
    print(empty[i % 3].count);
} catch (err3: TypeError) {
    print("null vector", err3.errorID);
}

// The receiver's fields in a loop, on the class itself and on a subclass
// with more fields.
var w: Strider = new Strider();
print(w.walk(tasks, 10), w.steps, w.name, w.last == tasks[0]);
var f: FarStrider = new FarStrider();
print(f.walk(throwing, 2), f.steps, f.name, f.extra);
try {
    f.walk(throwing, 10);
} catch (e4: Error) {
    print(e4.message, f.total, f.steps, f.name);
}
