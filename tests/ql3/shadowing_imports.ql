// A script's own definitions shadow imported definitions of the same name:
// the shell library's functions, the builtin block's functions, classes and
// package variables.
import qvmplus.*;

// Script variables over imported functions.
var trace: Array = [];
trace.push("a");
trace.push("b");
var escape: String = "not a function";
print(trace.length, trace.join(""), escape);

// A script function over an imported function, called before and after its
// declaration.
print(unescape("%41"));
function unescape(s: String): String { return "own unescape of " + s; }
print(unescape("%42"), typeof unescape);

// A script variable over an imported package variable.
var INCLUDE_BASES: String = "own INCLUDE_BASES";
print(INCLUDE_BASES, INCLUDE_INTERFACES);

// A script variable, function and class over imported classes.
var JSON: Object = {stringify: function (v: *): String { return "own stringify"; }};
print(JSON.stringify([1]));
function RangeError(why: String): String { return "own RangeError: " + why; }
print(RangeError("far"));
class SyntaxError {
    public var why: String;
    public function SyntaxError(why: String) { this.why = why; }
    public function toString(): String { return "own SyntaxError: " + why; }
}
var own: SyntaxError = new SyntaxError("bad");
print(own, own is SyntaxError);

// A script class over an imported function.
class isNaN {
    public function get answer(): String { return "own isNaN class"; }
}
print(new isNaN().answer);

// The imported definitions not shadowed still work beside them.
print(parseInt("42") + 1, isFinite(1), new TypeError("t").message);

// Inside a function and a class of the script the own definitions win too.
function useThem(): String {
    trace.push("c");
    return trace.join("") + " " + escape + " " + unescape("%43");
}
print(useThem());
class User {
    public static function run(): String { return String(new SyntaxError("in class")) + " / " + trace.length; }
}
print(User.run());
