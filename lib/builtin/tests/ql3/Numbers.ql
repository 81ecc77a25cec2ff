// Runs a table of cases over the primitive classes and
// writes one line "label=value" per case into the global out, an error as
// "name errorID message".
package {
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
    var C_Number: * = Number;
    var C_int: * = int;
    var C_uint: * = uint;
    var C_Boolean: * = Boolean;

    // Number formatting.
    attempt("hex", function (): * { return (255).toString(16); });
    attempt("dec", function (): * { return (255).toString(); });
    var nan: Number = NaN;
    var inf: Number = Infinity;
    var negInf: Number = -Infinity;
    attempt("nanRadix", function (): * { return nan.toString(99) + "|" + inf.toString(2) + "|" + negInf.toString(0); });
    attempt("fixed", function (): * { return (1.005).toFixed(2) + "|" + (0).toFixed(0) + "|" + (123.456).toFixed(20); });
    attempt("exp", function (): * { return (123456).toExponential(2) + "|" + (0).toExponential(20); });
    attempt("prec", function (): * { return (123.456).toPrecision(4) + "|" + (1).toPrecision(21); });
    attempt("precUndef", function (): * { return (1.5).toPrecision(undefined) + "|" + (1.5).toPrecision(null); });
    var ten: int = 10;
    var big: uint = 4000000000;
    attempt("intMethods", function (): * { return (-7).toString(2) + "|" + ten.toFixed(1) + "|" + big.toString(16); });
    attempt("minValue", function (): * { return C_Number.MIN_VALUE > 0 && C_Number.MIN_VALUE < 2.3e-308; });
    attempt("constants", function (): * { return C_int.MIN_VALUE + "|" + C_uint.MAX_VALUE + "|" + C_Number.PI; });
    attempt("statics", function (): * { return C_Number.abs(-2) + "|" + C_Number.pow(2, 3) + "|" + C_Number.floor(2.5); });
    attempt("random", function (): * { var r: Number = C_Number.random(); return r >= 0 && r < 1 && r != C_Number.random(); });

    // The prototype functions.
    var bp: Object = C_Boolean.prototype;
    var np: Object = C_Number.prototype;
    var ip: Object = C_int.prototype;
    var up: Object = C_uint.prototype;
    attempt("onPrototype", function (): * { return bp.toString() + "|" + bp.valueOf() + "|" + np.toString() + "|" + np.valueOf() + "|" +
        ip.toString() + "|" + up.valueOf(); });
    attempt("uintLoose", function (): * { return up.toString.call(-1.5); });
    attempt("anyThis", function (): * { return np.toFixed.call("12", 1) + "|" + ip.toExponential.call("12", 1) + "|" + up.toPrecision.call("12", 3); });
    attempt("oneFunction", function (): * { return (np.toString === np.toLocaleString) + "|" + (ip.toString === ip.toLocaleString) + "|" +
        (up.toString === up.toLocaleString) + "|" + bp.hasOwnProperty("toLocaleString"); });
    attempt("boolValues", function (): * { return true.toString() + "|" + false.valueOf() + "|" + bp.toString.call(true); });

    // Last, uncaught: a radix out of range.
    (255).toString(37);
}
