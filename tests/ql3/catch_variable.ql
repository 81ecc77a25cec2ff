// A named catch variable is read and written in its handler, by a nested
// function that captures it (also after the handler has ended), and by
// nested handlers that shadow it.
function handle(n: int): Array {
    var results: Array = [];
    try {
        throw new Error("first " + n);
    } catch (e: Error) {
        results.push(e.message);
        var read: Function = function (): String { return e.message; };
        var write: Function = function (text: String): void { e = new Error(text); };
        results.push(read());
        write("written by closure");
        results.push(e.message);
        e = new Error("written in handler");
        results.push(read());
        try {
            throw "inner";
        } catch (e: String) {
            results.push("inner " + e);
            e = "changed";
            results.push("inner " + e);
        }
        results.push("outer again " + e.message);
        results.push(read);
    }
    return results;
}
for (var i: int = 0; i < 2; i++) {
    var r: Array = handle(i);
    var later: Function = r.pop();
    print(r.join(" | "));
    print("read after the handler:", later());
}
// A catch variable without a type, holding a thrown value that is no error.
var captured: Function = null;
try {
    throw 41;
} catch (x) {
    x = x + 1;
    captured = function (): * { return x; };
}
print("untyped:", captured());
// Each run of a handler has a variable of its own, in one call's loop too.
var each: Array = [];
for (var k: int = 0; k < 3; k++) {
    try {
        throw k;
    } catch (v: int) {
        each.push(function (): int { return v; });
    }
}
print("each run its own:", each[0](), each[1](), each[2]());
