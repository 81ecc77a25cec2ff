// A call with too few or too many arguments raises ArgumentError 1063.
function two(a: int, b: int): int { return a + b; }
class Calc { public function inc(n: int): int { return n + 1; } }
var f: Function = two;
var c: * = new Calc();
function attempt(what: String, g: Function): void {
    try {
        print(what, g());
    } catch (e: ArgumentError) {
        print(what, e.errorID, e is Error);
    }
}
attempt("too few", function (): * { return f(1); });
attempt("too many", function (): * { return f(1, 2, 3); });
attempt("right", function (): * { return f(1, 2); });
attempt("method", function (): * { return c.inc(); });
attempt("constructor", function (): * { var k: Class = Calc; return new k(1, 2); });
