// A value that is not of the declared type raises TypeError 1034.
class Cat {}
class Dog {}
function pet(c: Cat): String { return "cat"; }
var dog: * = new Dog();
function attempt(what: String, f: Function): void {
    try {
        print(what, f());
    } catch (e: TypeError) {
        print(what, e.errorID);
    }
}
attempt("assign", function (): * { var c: Cat = dog; return c; });
attempt("argument", function (): * { var p: Function = pet; return p(dog); });
attempt("cast", function (): * { return Cat(dog); });
attempt("null is fine", function (): * { var c: Cat = null; return c; });
attempt("as gives null", function (): * { return dog as Cat; });
