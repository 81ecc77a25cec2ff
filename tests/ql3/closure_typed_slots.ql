// Closures over locals and parameters of every slot type: the activation
// starts each slot at its type's initial value, and the closure reads and
// writes it, in functions, methods, getters and catch blocks.
function f(): Boolean {
    var seen: Object = {};
    function visit(): Boolean { return "B" in seen; }
    return visit();
}
print(f());
function makeAccount(initial: Number): Function {
    var balance: Number = initial;
    return function (): Number { return balance; };
}
print(makeAccount(50)());

class Point {
    public var x: int;
    public function Point(x: int) { this.x = x; }
    public function toString(): String { return "Point(" + x + ")"; }
}

// Declared but not assigned before the closure reads them.
function initial(): String {
    var i: int;
    var u: uint;
    var n: Number;
    var b: Boolean;
    var s: String;
    var o: Object;
    var a: *;
    var p: Point;
    var v: Vector.<int>;
    var read: Function = function (): String {
        return i + " " + u + " " + n + " " + b + " " + s + " " + o + " " + a + " " + p + " " + v;
    };
    return read();
}
print(initial());

// Parameters of every type, captured and changed through the closure.
function captured(i: int, u: uint, n: Number, b: Boolean, s: String, o: Object, a: *, p: Point,
                  v: Vector.<int>): Function {
    return function (): String {
        i++;
        u += 2;
        n /= 2;
        b = !b;
        s += "!";
        o.k = "set";
        a = [a, a];
        p.x *= 10;
        v.push(v.length);
        return [i, u, n, b, s, o.k, a, p, v].join(" ");
    };
}
var c: Function = captured(-1, 4294967295, 5, true, "s", {}, 7, new Point(2), new <int>[9]);
print(c());
print(c());

// A parameter with a default, a constant, and a function declared after
// its use, all in one activation.
function defaults(step: Number = 0.5, label: String = "step"): Function {
    const LIMIT: int = 3;
    var count: uint = 0;
    return function (): String {
        count = count + 1;
        return label + " " + count * step + (count >= LIMIT ? " limit" : "");
    };
}
var d: Function = defaults();
d();
d();
print(d());
print(defaults(2, "two")());

class Counter {
    private var base: int;
    public function Counter(base: int) { this.base = base; }
    public function adder(by: Number): Function {
        var total: Number = base;
        return function (): Number { total += by; return total; };
    }
    public function get labels(): Function {
        var prefix: String = "#";
        var seen: Object = {};
        var list: Vector.<String> = new Vector.<String>();
        return function (name: String): String {
            if (!(name in seen)) {
                seen[name] = true;
                list.push(prefix + name);
            }
            return list.join(",");
        };
    }
    public static function make(x: int): Function {
        var p: Point = new Point(x);
        return function (): String { return String(p); };
    }
}
var counter: Counter = new Counter(10);
var add: Function = counter.adder(2.5);
add();
print(add());
var labels: Function = counter.labels;
labels("a");
labels("b");
print(labels("a"));
print(Counter.make(4)());

// A closure made in a catch block reads the caught error and the
// function's typed locals.
function guarded(n: int): Function {
    var tries: int = 0;
    var note: Object = null;
    try {
        tries++;
        throw new Error("failed " + n);
    } catch (e: Error) {
        note = {text: e.message};
        return function (): String { return e.message + " / " + tries + " / " + note.text; };
    }
    return null;
}
print(guarded(3)());
function untypedCatch(): Function {
    var count: Number;
    try {
        throw "plain";
    } catch (e) {
        return function (): String { return e + " " + count; };
    }
    return null;
}
print(untypedCatch()());

// Nested closures over typed slots of two activations.
function outer(a: int): Function {
    var scale: Number = 1.5;
    return function (b: int): Function {
        var parts: Array = [];
        return function (): String {
            parts.push(a * b * scale);
            return parts.join("+");
        };
    };
}
var inner: Function = outer(2)(3);
inner();
print(inner());
