// The error classes without a debugger: raising by number, the names of the
// errors, toString, errorID, length and the Error prototype's properties.
import vantel.errors.IOError;
import vantel.errors.EOFError;
import vantel.errors.MemoryError;
import vantel.errors.IllegalOperationError;

function caught(f: Function): String {
    try {
        f();
    } catch (e: Error) {
        return e.name + " " + e.errorID + " [" + e.message + "] " + (e is RangeError) + " " + e.toString();
    }
    return "nothing thrown";
}

// Without a debugger the message is the number alone: rest values never show.
print("2006", caught(function (): void { Error.throwError(RangeError, 2006); }));
print("2006 rest", caught(function (): void { Error.throwError(RangeError, 2006, "a", "b"); }));
print("1034 rest", caught(function (): void { Error.throwError(TypeError, 1034, "x", "y"); }));
print("not a class", caught(function (): void { Error.throwError(null, 2006); }));

// The player's error classes keep the name Error's constructor stores; only
// their prototypes carry their own names.
var playerClasses: Array = [IOError, EOFError, MemoryError, IllegalOperationError];
for each (var c: Class in playerClasses) {
    var e: Error = new c("m");
    print(c.prototype.name, e.name, e.toString(), e is Error, Object(c).hasOwnProperty("length"));
}
print("EOF is IO", new EOFError() is IOError);

// toString: an empty message shows the name alone; null and undefined show.
var unnamed: Error = new Error();
unnamed.name = undefined;
print("toString", new Error().toString(), new Error(null).toString(), new Error(undefined).toString(),
      new TypeError("t").toString(), unnamed.toString() === null);

// errorID: the number converted to int.
print("errorID", new TypeError("x", "7").errorID, new TypeError("x").errorID, new Error("x", 2.9).errorID,
      new Error("x", -1).errorID);

// Called as functions, the language's classes construct; the player's coerce.
var made: * = RangeError("r", 5);
print("call", made is RangeError, made.errorID, made.message);
print("coerce", caught(function (): void { IOError("a", "b"); }));

var lengths: Array = [];
for each (var k: Class in [Error, DefinitionError, EvalError, RangeError, ReferenceError, SecurityError,
                           SyntaxError, TypeError, URIError, VerifyError, UninitializedError, ArgumentError])
    lengths.push(k.length);
print("length", lengths.join(","));

// The prototype's name and message enumerate, its toString does not.
var names: Array = [];
for (var n: String in Error.prototype) names.push(n);
names.sort();
print("enumerable", names.join(","), Error.prototype.propertyIsEnumerable("toString"),
      Error.prototype.name, Error.prototype.message);

// toString on something that is no error.
print("receiver", caught(function (): void { Error.prototype.toString.call({}); }));

// Stack traces are on for current content, taken from the running methods.
function inner(): * { return new Error("st").getStackTrace(); }
function outer(): * { return inner(); }
print("stack", outer().split("\n").join(" | "));
