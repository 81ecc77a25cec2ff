// Runs String and Array methods over the builtin block and keeps each result
// as text under a case name in `results`; the cases that raise are left as
// functions in `raising`.
package {
    public var results: Object = {};

    function put(name: String, v: *): void {
        results[name] = String(v);
    }

    // Cases expected to raise an error: the test calls each and checks the
    // error's id.
    public var raising: Object = {};

    function tryPut(name: String, f: Function): void {
        raising[name] = f;
    }

    function names(o: *): String {
        var s: String = "";
        for (var k: String in o) s = s + k + ";";
        return s;
    }

    function props(o: *): String {
        var s: String = "";
        for (var i: int = 0; i < 4; i++) s = s + (i in o ? String(o[i]) : "-") + ",";
        return s + o.length;
    }

    // String
    put("fcc.none", String.fromCharCode());
    put("fcc.two", String.fromCharCode(72, 105));
    put("fcc.low16", String.fromCharCode(65601));
    put("fcc.native", String.QL3::fromCharCode(72, 105));
    put("lower.same", String.prototype.toLowerCase === String.prototype.toLocaleLowerCase);
    put("upper.same", String.prototype.toUpperCase === String.prototype.toLocaleUpperCase);
    put("lower.text", "AbC".toLocaleLowerCase() + "AbC".QL3::toLocaleLowerCase());
    put("upper.text", "AbC".toLocaleUpperCase() + "AbC".QL3::toLocaleUpperCase());
    put("toString.proto", String.prototype.toString.call(String.prototype));
    tryPut("toString.number", function (): * { return String.prototype.toString.call(5); });
    tryPut("valueOf.number", function (): * { return String.prototype.valueOf.call(5); });
    put("valueOf.string", String.prototype.valueOf.call("abc"));
    put("indexOf.number", String.prototype.indexOf.call(12345, 3));
    put("indexOf.null", "a null b".QL3::indexOf(null));
    put("lastIndexOf.default", "abab".QL3::lastIndexOf("b"));
    put("concat.ql3", "a".QL3::concat(null, 1));
    put("split.undefined", "a,b,c".QL3::split(",", undefined).length);
    put("split.null", "a,b,c".QL3::split(",", null).length);
    put("split.two", "a,b,c".QL3::split(",", 2).join("|"));
    put("split.proto", String.prototype.split.call(123, 2).join("|"));
    put("split.default", "a,b,c".split(",").length);
    put("replace.text", "a.b.c".QL3::replace(".", "-"));
    put("replace.fn", "abc".QL3::replace("b", function (m: String, i: int, s: String): String {
        return m + i + s;
    }));
    tryPut("ql3.null", function (): * { var s: String = null; return s.QL3::concat("x"); });
    put("string.enum", names(String.prototype));
    put("string.length", "abcd".length + "," + String.length);

    // Array
    put("ctor.3", props(new Array(3)));
    put("ctor.s3", props(new Array("3")));
    tryPut("ctor.2.5", function (): * { return new Array(2.5); });
    tryPut("ctor.-1", function (): * { return new Array(-1); });
    tryPut("ctor.NaN", function (): * { return new Array(NaN); });
    put("ctor.max", new Array(4294967295).length);
    put("ctor.none", new Array().length);
    put("ctor.list", props(new Array(1, 2)));
    put("call.list", props(Array(7, 8)));
    put("join.default", [1, 2, 3].join());
    put("join.null", [1, 2].join(null));
    put("join.holes", ["a", null, "b"].join("-") + "/" + ["a", undefined, "b"].QL3::join("-"));
    put("join.generic", Array.prototype.join.call({length: 3, 0: "x", 2: "z"}, "+"));
    put("toString", [1, [2, 3]].toString());
    tryPut("toString.object", function (): * { return Array.prototype.toString.call({}); });
    var loc: Object = {toLocaleString: function (): String { return "L"; }};
    put("toLocaleString", [loc, null, [loc, undefined, loc]].toLocaleString());
    var pushed: Object = {};
    put("push.plain", Array.prototype.push.call(pushed, "a", "b") + ":" + props(pushed));
    var shifted: Object = {length: 1, 0: "x"};
    put("unshift.plain", Array.prototype.unshift.call(shifted, "y") + ":" + props(shifted));
    var gap: Object = {length: 2, 1: "q", 2: "stale"};
    put("unshift.gap", Array.prototype.unshift.call(gap, "p") + ":" + props(gap));
    var a: Array = [1, 2, 3];
    put("splice.none", a.QL3::splice() + ":" + a.join());
    put("splice.proto", Array.prototype.splice.call(a) + ":" + a.join());
    put("splice.two", a.QL3::splice(1, 1, "x") + ":" + a.join());
    var recs: Array = [{n: 2}, {n: 1}];
    recs.QL3::sortOn("n", 0, Array.DESCENDING);
    put("sortOn.rest", recs[0].n + "," + recs[1].n);
    put("sort.options", [3, 10, 2].QL3::sort(Array.NUMERIC | Array.DESCENDING).join());
    put("sort.indexed", [3, 1, 2].sort(Array.RETURNINDEXEDARRAY).join());
    put("lastIndexOf", [1, 2, 1, 2].QL3::lastIndexOf(2) + "," + [1, 2, 1, 2].lastIndexOf(1));
    put("indexOf", [1, 2, 1].QL3::indexOf(1, 1) + "," + Array.prototype.indexOf.call({length: 2, 1: "v"}, "v"));
    put("reverse", [1, 2, 3].QL3::reverse().join());
    put("concat", [1].QL3::concat(2, [3, 4]).join());
    put("slice", [1, 2, 3, 4].QL3::slice(1, "3").join() + "," + [1, 2, 3].slice(-1).join());
    put("shift", [5, 6].QL3::shift());
    put("pop", [5, 6].pop());
    put("push", [5].QL3::push(6, 7));
    put("map", [1, 2].map(function (x: *, i: int, o: Array): * { return x * 10; }).join());
    put("filter", [1, 2, 3].QL3::filter(function (x: *, i: int, o: Array): Boolean { return x != 2; }).join());
    put("every.some", [1, 2].every(function (x: *, i: int, o: Array): Boolean { return x > 0; }) + "," +
        [1, 2].QL3::some(function (x: *, i: int, o: Array): Boolean { return x > 5; }));
    var sum: int = 0;
    [1, 2, 3].forEach(function (x: *, i: int, o: Array): void { sum += x; });
    put("forEach", sum);
    put("constants", Array.CASEINSENSITIVE + "," + Array.DESCENDING + "," + Array.UNIQUESORT + "," +
        Array.RETURNINDEXEDARRAY + "," + Array.NUMERIC + "," + Array.length);
    put("array.enum", names(Array.prototype));
}
