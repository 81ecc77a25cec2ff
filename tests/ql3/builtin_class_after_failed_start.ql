// A builtin class whose defining script first runs at the end of the stack
// (RegExp, first needed by String.match in a handler of the overflow): the
// start of its script is cut short, and later uses answer catchable errors
// (ReferenceError 1065 from the native, TypeError 1007 for the constructor
// of a class that is not there) instead of ending the process. Where the
// overflow falls depends on the frames of the program and the build: where
// the first use fails before the script starts, later uses find the class.
// The handler only keeps the error it caught: with a build's larger frames
// even building its text there overflows again.
var tried: Boolean = false;
var first: String = "none";
var firstError: Error = null;
function down(n: int): int {
    try {
        return down(n + 1) + 1;
    } catch (e: Error) {
        if (!tried) {
            tried = true;
            try {
                var m: Object = "abc".match("b");
                first = "matched " + m;
            } catch (e2: Error) {
                firstError = e2;
            }
        }
        throw e;
    }
    return 0;
}
try { down(0); } catch (e: Error) { print("overflow", e.errorID); }
print("first", firstError ? "error " + firstError.errorID : first);
try { print("then", String("abc".match("b")) == "b" ? "answers" : "wrong"); } catch (e: Error) { print("then", e.errorID == 1065 ? "answers" : e.errorID); }
try { print("new", String(new RegExp("b").exec("abc")) == "b" ? "answers" : "wrong"); } catch (e: Error) { print("new", e.errorID == 1007 ? "answers" : e.errorID); }
