// JSON: the reviver walk, replacer arrays and functions, the gap from the
// space argument and the argument checks, one line per row.
function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return e.name + " " + e.errorID + ": " + e.message;
    }
    return "";
}
function escaped(s: String): String {
    return s.split("\n").join("\\n");
}

// The reviver: depth first, the top call sees "" and the holder.
var seen: Array = [];
JSON.parse("[1,[2,3]]", function (k: *, v: *): * { seen.push(k); return v; });
print("reviver order:", seen.join("|"));
seen = [];
JSON.parse("{\"x\":{\"y\":1}}", function (k: *, v: *): * { seen.push(k + "=" + (v is Number ? v : typeof v)); return v; });
print("reviver order, objects:", seen.join("|"));
print("reviver replaces:", JSON.stringify(JSON.parse("[1,[2,3]]", function (k: *, v: *): * { return v is Number ? v * 10 : v; })));
var dropped: Object = JSON.parse("{\"a\":1,\"b\":2}", function (k: *, v: *): * { return k == "a" ? undefined : v; });
print("reviver deletes a key:", "a" in dropped, dropped.b);
print("reviver deletes an element:", JSON.stringify(JSON.parse("[1,2,3]", function (k: *, v: *): * { return v === 2 ? undefined : v; })));
print("reviver drops the top:", JSON.parse("{\"a\":1}", function (k: *, v: *): * { return k == "" ? undefined : v; }));
var nulls: Array = [];
var holder: Object = JSON.parse("{\"a\":null}", function (k: *, v: *): * {
    if (k == "a") nulls.push(v === null);
    return k == "" ? this : v;
});
print("reviver sees null, holder as this:", nulls.join(), holder[""].a);
var late: Array = [];
JSON.parse("[1,2]", function (k: *, v: *): * {
    if (k == "0") this[1] = undefined;
    if (k == "1") late.push(v === null);
    return v;
});
print("reviver sees undefined as null:", late.join());
print("reviver error passes:", outcome(function (): * {
    return JSON.parse("[1]", function (k: *, v: *): * { throw new RangeError("from reviver"); });
}));

// Replacer arrays: Strings and Numbers, each name once, holes skipped.
var obj: Object = {a: 1, "1": 2, b: 3, "true": 4};
print("replacer names:", JSON.stringify(obj, ["a", 1, "a", true, 1]));
print("replacer order:", JSON.stringify(obj, ["b", "1", "a"]));
var holed: Array = ["b"];
holed[2] = "a";
print("replacer with a hole:", JSON.stringify(obj, holed), holed.length);
print("replacer nested:", JSON.stringify({a: {a: 1, b: 2}, b: 3}, ["a"]));
// One key at the top: the order of an object's keys follows its hash table.
print("replacer function:", JSON.stringify({b: [1, 2]}, function (k: *, v: *): * { return v is Number ? v + 1 : v; }));
print("replacer function drops:", JSON.stringify({a: 1}, function (k: *, v: *): * { return k == "a" ? undefined : v; }));
print("replacer null and omitted:", JSON.stringify({a: 1}, null), JSON.stringify({a: 1}));
print("replacer undefined:", outcome(function (): * { return JSON.stringify({a: 1}, undefined); }));
print("replacer String:", outcome(function (): * { return JSON.stringify({a: 1}, "a"); }));

// The gap: Numbers give that many spaces (at most ten), Strings their first
// ten characters; other kinds are ignored.
var spaces: Array = [4, 15, 2.7, 0, -3, NaN, "ab", "123456789012", true, {}];
for (var i: int = 0; i < spaces.length; i++) {
    print("space " + spaces[i] + ":", escaped(JSON.stringify([1, {b: 2}], null, spaces[i])));
}
var four: int = 4;
print("space int 4:", escaped(JSON.stringify([1], null, four)));

// Errors of the arguments and of the values.
print("parse null:", outcome(function (): * { return JSON.parse(null); }));
print("parse bad:", outcome(function (): * { return JSON.parse("[1,]"); }));
print("cyclic:", outcome(function (): * { var o: Object = {}; o.self = o; return JSON.stringify(o); }));
print("shared, not cyclic:", JSON.stringify([obj.a, [], []]));
print("construct:", outcome(function (): * { var c: Class = JSON; return new c(); }));
