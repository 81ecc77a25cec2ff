// Local functions: seeing the outer parameters, calling each other and
// themselves, defined after their use.
function outer(x: int): int {
    function inner(y: int): int { return x + y; }
    function twice(y: int): int { return inner(inner(y)); }
    return twice(1);
}
print(outer(10));
function fact(n: int): int {
    function go(k: int, acc: int): int { return k <= 1 ? acc : go(k - 1, acc * k); }
    return go(n, 1);
}
print(fact(10));
function hoisted(): String {
    return early();
    function early(): String { return "hoisted"; }
}
print(hoisted());
var named: Function = function fib(n: int): int { return n < 2 ? n : fib(n - 1) + fib(n - 2); };
print(named(15));
