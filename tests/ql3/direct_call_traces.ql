// Stack traces under the runner's debugger through methods reached by
// direct calls: a function and a method calling themselves, a getter, a
// setter, a static method and a constructor, each a line of the trace; a
// deep recursion renders its innermost 64 frames.
class Stepper {
    public var last: String;
    public function Stepper(fail: Boolean = false) {
        if (fail) throw new Error("made");
    }
    public function walk(n: int): String {
        if (n == 0) return new Error("walked").getStackTrace();
        return walk(n - 1);
    }
    public function get here(): String { return new Error("read").getStackTrace(); }
    public function set there(v: String): void { last = new Error("written " + v).getStackTrace(); }
    public static function make(fail: Boolean): Stepper { return new Stepper(fail); }
}
function rec(n: int): String {
    if (n == 0) return new Error("deep").getStackTrace();
    return rec(n - 1);
}
function open(s: Stepper): String { return s.here; }
function lines(trace: String): String { return trace.split("\n").join(" | "); }
print(lines(rec(2)));
var s: Stepper = new Stepper();
print(lines(s.walk(2)));
print(lines(open(s)));
s.there = "x";
print(lines(s.last));
try {
    Stepper.make(true);
} catch (e: Error) {
    print(lines(e.getStackTrace()));
}
var deep: Array = rec(100).split("\n");
print(deep.length, deep[1], deep[64]);
