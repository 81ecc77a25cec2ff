// Calling what is not a function raises TypeError 1006.
var n: * = 5;
var s: * = "text";
var o: Object = {};
function attempt(what: String, f: Function): void {
    try {
        f();
        print(what, "no error");
    } catch (e: TypeError) {
        print(what, e.errorID);
    }
}
attempt("number", function (): void { n(); });
attempt("string", function (): void { s(1); });
attempt("missing method", function (): void { o.nothing(); });
attempt("function", function (): void { var f: * = function (): void {}; f(); });
