// The errors a program meets, caught by script handlers as error objects
// of their classes; each line of `result` names what the handler saw.
package {
    public class Thing {
        public var name: String = "thing";

        public function twoArgs(a: int, b: int): int {
            return a + b;
        }
    }

    public var result: String = "";

    function note(what: String, e: *): void {
        var text: String = e is Error ? (e as Error).errorID + " " + (e is TypeError) + " " +
            (e is ReferenceError) + " " + (e is ArgumentError) : String(e);
        result += what + ": " + text + "\n";
    }

    var nothing: Thing = null;
    try {
        nothing.name;
    } catch (e: TypeError) {
        note("null property", e);
    }
    try {
        var notAFunction: * = 5;
        notAFunction();
    } catch (e: Error) {
        note("call of a number", e);
    }
    try {
        var t: * = new Thing();
        t.twoArgs(1);
    } catch (e: ArgumentError) {
        note("argument count", e);
    }
    try {
        var o: * = new Thing();
        var wrong: Date = o;
    } catch (e: TypeError) {
        note("coercion", e);
    }
    try {
        var plain: Thing = new Thing();
        Object(plain).missing();
    } catch (e: ReferenceError) {
        note("missing method", e);
    } catch (e: TypeError) {
        note("missing method as type error", e);
    }
    // The first matching clause runs, finally after it, and a rethrow
    // reaches the outer handler with the same object.
    var order: String = "";
    try {
        try {
            nothing.name;
        } catch (e: ReferenceError) {
            order += "wrong clause ";
        } catch (e: Error) {
            order += "error clause ";
            throw e;
        } finally {
            order += "finally ";
        }
    } catch (outer: TypeError) {
        order += "outer " + outer.errorID;
    }
    result += "order: " + order + "\n";
    // A message names the error.
    try {
        nothing.name;
    } catch (e: Error) {
        result += "message: " + e.message + "\n";
    }
    // A value that is no Error is caught as it was thrown.
    try {
        throw "plain";
    } catch (e: String) {
        note("thrown string", e);
    }
}
