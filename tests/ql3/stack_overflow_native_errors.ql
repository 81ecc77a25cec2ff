// Errors that natives raise near the end of the stack are still objects of
// their class, caught by the handlers written for them: a recursion with a
// handler for a native's error at every level ends in the catchable 1023 at
// its outermost caller, and no level's handler sees anything but the error
// its native raised.
var caught: int = 0;
var wrong: Array = [];

function note(e: *, kind: Class, id: int): void {
    if (e is kind && (e as Error).errorID == id)
        caught++;
    else if (wrong.length < 3)
        wrong.push(String(e));
}

var none: Object = null;
function nullReceiver(n: int): int {
    try { none.x = 1; } catch (e: Error) { note(e, TypeError, 1009); }
    return nullReceiver(n + 1) + 1;
}

var notAFunction: * = 5;
function callNumber(n: int): int {
    try { notAFunction(); } catch (e: TypeError) { note(e, TypeError, 1006); }
    return callNumber(n + 1) + 1;
}

function badLength(n: int): int {
    try { new Array(-1.5); } catch (e: RangeError) { note(e, RangeError, 1005); }
    return badLength(n + 1) + 1;
}

function outcome(name: String, f: Function): void {
    caught = 0;
    wrong = [];
    var end: String = "no error";
    try {
        f();
    } catch (e: Error) {
        end = e.errorID + " " + (e is Error);
    } catch (other: *) {
        end = "not an Error: " + other;
    }
    print(name, end, caught > 50, wrong.length == 0 ? "every level its own error" : wrong.join(" | "));
}

outcome("null receiver", function (): void { nullReceiver(0); });
outcome("call of a number", function (): void { callNumber(0); });
outcome("array length", function (): void { badLength(0); });
outcome("null receiver again", function (): void { nullReceiver(0); });
