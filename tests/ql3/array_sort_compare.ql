// Array.sort with a compare function: Number results between -1 and 1 (not
// truncated), int and uint results, NaN taken as equal, an untyped result,
// an optional third parameter, a method closure, a function reading its
// receiver, and one that throws; each order also after the function's
// first call, which takes the general path.
function byNumber(a: *, b: *): Number { return (a - b) / 1000; }
function byInt(a: *, b: *): int { return b - a; }
// Past 2^31 - 1: positive, not the int -1.
function byUint(a: *, b: *): uint { return a > b ? 4294967295 : 0; }
function byNaN(a: *, b: *): Number { return NaN; }
function untyped(a: *, b: *): * { return String(a - b); }
function optional(a: *, b: *, scale: Number = 1): Number { return (a - b) * scale; }
function byReceiver(a: *, b: *): int { return this is Array ? a - b : b - a; }
function byReceiverNumber(a: *, b: *): Number { return this is Array ? a - b : b - a; }
class Ranker {
    public var flip: int = -1;
    public function rank(a: *, b: *): int { return flip * (a - b); }
}
var values: Array = [5, 3, 9, 1, 7, 4, 8, 2, 6];
for (var round: int = 0; round < 2; round++) {
    print(values.concat().sort(byNumber));
    print(values.concat().sort(byInt));
    print([2, 1].sort(byUint), [1, 2].sort(byUint));
    print(values.concat().sort(byNaN).length);
    print(values.concat().sort(untyped));
    print(values.concat().sort(optional));
    print(values.concat().sort(byReceiver));
    print(values.concat().sort(byReceiverNumber));
    print(values.concat().sort(new Ranker().rank));
    print([0.3, 0.1, 0.25, 0.2].sort(function (a: Number, b: Number): Number { return a - b; }));
    print([3, 1, 2].sort(function (a: int, b: int): Number { return a > b ? 0.5 : (a < b ? -0.5 : 0); }));
}
var calls: int = 0;
try {
    values.concat().sort(function (a: *, b: *): Number {
        if (++calls == 5) throw new Error("stop at " + calls);
        return a - b;
    });
} catch (e: Error) {
    print("caught", e.message);
}
