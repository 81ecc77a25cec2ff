// Null receivers: reading, writing and calling raise TypeError 1009.
class Holder { public var value: int = 1; public function fetch(): int { return value; } }
var h: Holder = null;
var o: Object = null;
function attempt(what: String, f: Function): void {
    try {
        f();
        print(what, "no error");
    } catch (e: TypeError) {
        print(what, e.errorID, e is Error);
    }
}
attempt("read", function (): void { print(h.value); });
attempt("write", function (): void { h.value = 2; });
attempt("call", function (): void { h.fetch(); });
attempt("dynamic", function (): void { o.x = 1; });
try {
    h.value;
} catch (e: Error) {
    print(e.message);
}
