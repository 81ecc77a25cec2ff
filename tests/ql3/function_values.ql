// Functions passed, returned, composed; call and apply.
function apply2(f: Function, x: *): * { return f(f(x)); }
print(apply2(function (n: int): int { return n * 3; }, 2));
function add(a: int, b: int): int { return a + b; }
print(add.call(null, 2, 3), add.apply(null, [4, 5]), add.length);
var compose: Function = function (f: Function, g: Function): Function {
    return function (x: *): * { return f(g(x)); };
};
var shout: Function = compose(function (s: String): String { return s + "!"; },
                              function (s: String): String { return s.toUpperCase(); });
print(shout("hi"));
