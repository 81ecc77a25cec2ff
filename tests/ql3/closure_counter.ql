// Closures keep their own copy of the enclosing call's locals.
function makeCounter(start: int): Function {
    var n: int = start;
    return function (): int {
        n++;
        return n;
    };
}
var a: Function = makeCounter(10);
var b: Function = makeCounter(0);
print(a(), a(), b(), a(), b());
