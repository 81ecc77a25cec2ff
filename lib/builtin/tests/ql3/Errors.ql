// Runs a table of cases over the error classes and
// writes one line "label=value" per case into the global out, an error as
// "name errorID message".
package {
    import vantel.errors.IOError;
    import vantel.errors.EOFError;

    public var out: String = "";

    function put(label: String, value: *): void {
        out += label + "=" + String(value) + "\n";
    }
    function failure(e: *): String {
        if (e is Error) return e.name + " " + e.errorID + " " + e.message;
        return "thrown " + String(e);
    }
    function attempt(label: String, f: Function): void {
        try {
            put(label, f());
        } catch (e: *) {
            put(label, failure(e));
        }
    }

    // Every helper runs once before the first error.
    put("warm", failure(new Error("w", 1)));

    // The classes read late-bound, as any script reads their statics.
    var C_Error: * = Error;
    var C_TypeError: * = TypeError;
    var C_RangeError: * = RangeError;
    var C_IOError: * = IOError;
    var C_EOFError: * = EOFError;
    var C_Number: * = Number;
    var C_int: * = int;
    var C_uint: * = uint;
    var C_Boolean: * = Boolean;

    // Constructors, toString and errorID.
    attempt("errorNoArgs", function (): * { return new Error().toString(); });
    attempt("errorNull", function (): * { return new Error(null).toString(); });
    attempt("typeIdString", function (): * { return new TypeError("x", "7").errorID; });
    attempt("typeIdNone", function (): * { return new TypeError("x").errorID; });
    var unnamed: Error = new Error();
    unnamed.name = undefined;
    attempt("unnamed", function (): * { return unnamed.toString() === null; });
    attempt("ioName", function (): * { return new IOError("m").name + "|" + new IOError("m").toString() + "|" + C_IOError.prototype.name; });
    attempt("eofName", function (): * { return new EOFError("m").name + "|" + C_EOFError.prototype.name + "|" + (new EOFError() is IOError); });
    attempt("rangeName", function (): * { return new RangeError("m").name; });
    var ioClass: Object = IOError;
    attempt("lengths", function (): * { return C_Error.length + "|" + C_TypeError.length + "|" + ioClass.hasOwnProperty("length"); });
    var called: * = TypeError("t", 3);
    attempt("callAsFunction", function (): * { return (called is TypeError) + "|" + called.errorID; });

    // Last, uncaught: the VM's own error is an instance of its class.
    var nothing: Object = null;
    nothing.foo();
}
