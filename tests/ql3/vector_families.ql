// The four vector families through one table of cases: each row runs on a
// Vector.<*>, a Vector.<int>, a Vector.<uint> and a Vector.<Number> and
// prints one result when all four agree, else each family's.
var names: Array = ["*", "int", "uint", "Number"];

function make(kind: int, values: Array): * {
    var v: *;
    if (kind == 0) v = new Vector.<*>();
    else if (kind == 1) v = new Vector.<int>();
    else if (kind == 2) v = new Vector.<uint>();
    else v = new Vector.<Number>();
    for (var i: int = 0; i < values.length; i++) v.push(values[i]);
    return v;
}

function show(x: *): String {
    if (x is Vector.<*> || x is Vector.<int> || x is Vector.<uint> || x is Vector.<Number>)
        return "[" + x.join(",") + "]";
    return String(x);
}

// The error number a case raises, or its result.
function attempt(row: Function, kind: int): String {
    try {
        return show(row(kind));
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}

function check(label: String, row: Function): void {
    var results: Array = [];
    for (var kind: int = 0; kind < 4; kind++) results.push(attempt(row, kind));
    if (results[0] == results[1] && results[1] == results[2] && results[2] == results[3]) {
        print(label + ": " + results[0]);
        return;
    }
    var line: String = label + ":";
    for (kind = 0; kind < 4; kind++) line += " " + names[kind] + "=" + results[kind];
    print(line);
}

check("concat", function (k: int): * { return make(k, [1, 2]).concat(make(k, [3]), make(k, [4, 5])); });
check("concat none", function (k: int): * { return make(k, [1, 2]).concat(); });
check("concat Array", function (k: int): * { return make(k, [1]).concat([2]); });
check("concat null", function (k: int): * { return make(k, [1]).concat(null); });
check("concat other family", function (k: int): * { return make(k, [1]).concat(make(k == 1 ? 2 : 1, [2])); });
check("slice()", function (k: int): * { return make(k, [1, 2, 3, 4, 5]).slice(); });
check("slice(-2)", function (k: int): * { return make(k, [1, 2, 3, 4, 5]).slice(-2); });
check("slice(1, -1)", function (k: int): * { return make(k, [1, 2, 3, 4, 5]).slice(1, -1); });
check("slice(3, 1)", function (k: int): * {
    var s: * = make(k, [1, 2, 3, 4, 5]).slice(3, 1);
    return s.length + " " + (s is Vector.<*>) + (s is Vector.<int>) + (s is Vector.<uint>) + (s is Vector.<Number>);
});
check("slice(2.7, Infinity)", function (k: int): * { return make(k, [1, 2, 3, 4, 5]).slice(2.7, Infinity); });
check("slice(NaN, -Infinity)", function (k: int): * { return make(k, [1, 2, 3]).slice(NaN, -Infinity); });
check("splice(1, 2, 9)", function (k: int): * {
    var v: * = make(k, [1, 2, 3, 4]);
    return show(v.splice(1, 2, 9)) + " leaves " + show(v);
});
check("splice(0, -1)", function (k: int): * {
    var v: * = make(k, [1, 2, 3, 4, 5]);
    return show(v.splice(0, -1)) + " leaves " + show(v);
});
check("splice(2, NaN)", function (k: int): * {
    var v: * = make(k, [1, 2, 3]);
    return show(v.splice(2, NaN)) + " leaves " + show(v);
});
check("splice(-1, 1, 7, 8) fixed", function (k: int): * {
    var v: * = make(k, [1, 2, 3]);
    v.fixed = true;
    return show(v.splice(-1, 1, 7, 8)) + " leaves " + show(v) + " fixed " + v.fixed;
});
check("splice(1)", function (k: int): * { return make(k, [1, 2, 3]).splice(1); });
check("QL3 splice(1)", function (k: int): * { return make(k, [1, 2, 3]).QL3::splice(1); });
check("sort(compare)", function (k: int): * {
    var v: * = make(k, [3, 1, 10, 2]);
    var r: * = v.sort(function (a: *, b: *): Number { return a - b; });
    return show(r) + " same " + (r === v);
});
check("sort(DESCENDING|NUMERIC)", function (k: int): * {
    return make(k, [3, 1, 10, 2]).sort(Array.DESCENDING | Array.NUMERIC);
});
check("sort()", function (k: int): * { return make(k, [2, 1]).sort(); });
check("QL3 sort()", function (k: int): * { return make(k, [2, 1]).QL3::sort(); });
check("reverse", function (k: int): * {
    var v: * = make(k, [1, 2, 3]);
    return show(v.reverse()) + " same " + (v.reverse() === v);
});
check("indexOf", function (k: int): * {
    var v: * = make(k, [1, 2, 3, 2]);
    return [v.indexOf(2), v.indexOf(2, 2), v.indexOf(2, -1), v.indexOf(2, -100), v.indexOf(9)].join(",");
});
check("lastIndexOf", function (k: int): * {
    var v: * = make(k, [1, 2, 3, 2]);
    return [v.lastIndexOf(2), v.lastIndexOf(2, 2), v.lastIndexOf(1, -100), v.lastIndexOf(9)].join(",");
});
check("indexOf empty", function (k: int): * {
    var v: * = make(k, []);
    return v.indexOf(0) + "," + v.lastIndexOf(0);
});
check("indexOf(NaN)", function (k: int): * {
    var v: * = make(k, [0, NaN]);
    return v.indexOf(NaN) + "," + v.lastIndexOf(NaN);
});
check("indexOf(-0)", function (k: int): * {
    var v: * = make(k, [5, 0]);
    return v.indexOf(-0) + "," + v.lastIndexOf(-0) + "," + v.QL3::indexOf(-0);
});
check("push fixed", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    return v.push(2);
});
check("push fixed leaves", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    try {
        v.push(2, 3);
    } catch (e: Error) {
    }
    return v;
});
check("length fixed", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    v.length = 1;
    return v;
});
check("pop fixed", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    return v.pop();
});
check("shift fixed", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    return v.shift();
});
check("unshift fixed", function (k: int): * {
    var v: * = make(k, [1]);
    v.fixed = true;
    return v.unshift(0);
});
check("constructed fixed", function (k: int): * {
    var v: *;
    if (k == 0) v = new Vector.<*>(2, true);
    else if (k == 1) v = new Vector.<int>(2, true);
    else if (k == 2) v = new Vector.<uint>(2, true);
    else v = new Vector.<Number>(2, true);
    v[1] = 7;
    return show(v) + " " + v.fixed;
});
check("map and filter", function (k: int): * {
    var v: * = make(k, [1, 2, 3]);
    var m: * = v.map(function (x: *, i: int, o: *): * { return x * 2; });
    var f: * = v.filter(function (x: *, i: int, o: *): Boolean { return x != 2; });
    return show(m) + " " + show(f);
});
check("QL3 map", function (k: int): * {
    return make(k, [1, 2]).QL3::map(function (x: *, i: int, o: *): * { return x + 1; });
});
check("join and toString", function (k: int): * {
    var v: * = make(k, [1, 2]);
    return v.join() + " " + v.join(null) + " " + v.join(undefined) + " " + v.QL3::join(null) + " " + v;
});
check("foreign receiver", function (k: int): * {
    var join: Function = make(k, [1]).join;
    return join.call(make(k == 1 ? 2 : 1, [1]));
});
check("Array receiver", function (k: int): * {
    var join: Function = make(k, [1]).join;
    return join.call([1, 2]);
});
check("write undefined", function (k: int): * {
    var v: * = make(k, [1]);
    v.push(undefined);
    v[2] = null;
    return v[1] + " " + v[2] + " " + v.indexOf(undefined) + " " + v.indexOf(null);
});

// A vector of a class element type is made from the untyped family: it
// coerces what it stores, and shares the family's methods.
var s: Vector.<String> = new Vector.<String>();
s.push(1, null, undefined);
print("Vector.<String> push:", s.length, s.join("|"), s[1] === null, s.slice(1) is Vector.<String>);
print("Vector.<*> concat Vector.<String>:", new <*>[true].concat(s).join("|"));
print("Vector.<String> concat Vector.<*>:", s.concat(new <*>[true]).join("|"));
try {
    new Vector.<Date>().push(5);
} catch (e: Error) {
    print("Vector.<Date> push(5):", e.errorID);
}
