// RegExp and JSON cases, each a function under its label in the global
// cases, for the test to run one by one.
package {
    public var cases: Object = new Object();

    // Case label's work; the test calls it and reads its result as text.
    function record(label: String, f: Function): void {
        cases[label] = function (): String {
            return String(f());
        };
    }

    function dropA(k: *, v: *): * {
        return k == "a" ? undefined : v;
    }

    // Written through its toJSON in the QL3 namespace.
    class QuietPoint {
        QL3 function toJSON(k: *): * {
            return "point";
        }
    }

    // Constructs the ordinary way, over RegExp's instances; super() sets
    // the pattern.
    class Pattern extends RegExp {
        public function Pattern(p: *) {
            super(p);
        }
    }

    // The items separated by "|" (without Array's own join).
    function joined(a: Array): String {
        var out: String = "";
        for (var i: int = 0; i < a.length; i++) out += (i ? "|" : "") + a[i];
        return out;
    }

    record("print-all", function (): * { return new RegExp("a+b", "xsmig").toString(); });
    record("print-none", function (): * { return new RegExp("a+b").toString(); });
    record("test-default", function (): * { return new RegExp("^$").test(); });
    record("test-null", function (): * { return new RegExp("^null$").test(null); });
    record("test-undefined", function (): * { return new RegExp("^undefined$").test(undefined); });
    record("exec-index", function (): * { return new RegExp("b+").exec("abbc").index; });
    record("exec-miss", function (): * { return new RegExp("z").exec("abc"); });
    record("test-global", function (): * {
        var r: RegExp = new RegExp("b", "g");
        var first: Boolean = r.test("abc");
        var second: Boolean = r.test("abc");
        return first + "," + second + "," + r.lastIndex;
    });
    record("proto-enum", function (): * {
        var n: int = 0;
        for (var k: * in RegExp.prototype) n++;
        return n;
    });
    record("length", function (): * { return RegExp.length; });
    record("subclass", function (): * {
        var p: Pattern = new Pattern("x+");
        return (p is RegExp) + "," + p + "," + p.test("axx") + "," + p.exec("axx").index;
    });
    record("recv-object", function (): * { return RegExp.prototype.test.call(new Object(), "x"); });
    record("recv-null", function (): * {
        var r: RegExp = null;
        return r.QL3::test("x");
    });

    // What the error cases need of String: Error.throwError formats its
    // message with String's methods, and the gap is cut with substring.
    record("needs-throwError", function (): * { return Error.throwError(TypeError, 1034); });
    record("needs-substring", function (): * { return "abc".QL3::substring(0, 1); });
    record("parse-plain", function (): * { return JSON.parse("[1,2]").length; });
    record("parse-null-text", function (): * { return JSON.parse(null); });
    record("parse-bad", function (): * { return JSON.parse("{"); });
    record("reviver-names", function (): * {
        var names: Array = [];
        JSON.parse("[10,20]", function (k: *, v: *): * { names[names.length] = k; return v; });
        return joined(names);
    });
    record("reviver-delete", function (): * {
        var o: Object = JSON.parse("{\"a\":1,\"b\":2}", dropA);
        return ("a" in o) + "," + o.b;
    });
    record("reviver-top-undefined", function (): * {
        return JSON.parse("{\"a\":1}", function (k: *, v: *): * { return k == "" ? undefined : v; });
    });
    record("reviver-depth-first", function (): * {
        var seen: Array = [];
        JSON.parse("{\"x\":{\"y\":1}}", function (k: *, v: *): * { seen[seen.length] = k; return v; });
        return joined(seen);
    });
    record("stringify-plain", function (): * { return JSON.stringify({a: 1}); });
    record("replacer-undefined", function (): * { return JSON.stringify({a: 1}, undefined); });
    record("replacer-number", function (): * { return JSON.stringify({a: 1}, 3); });
    record("replacer-array", function (): * {
        return JSON.stringify({a: 1, "1": 2, b: 3}, ["a", 1, "a", true, 1]);
    });
    record("replacer-hole", function (): * {
        var r: Array = [];
        r[1] = "b";
        return JSON.stringify({a: 1, b: 2}, r);
    });
    record("replacer-function", function (): * {
        return JSON.stringify({a: 1, b: 2}, function (k: *, v: *): * { return k == "a" ? undefined : v; });
    });
    record("gap-4", function (): * { return JSON.stringify([1], null, 4); });
    record("gap-15", function (): * { return JSON.stringify([1], null, 15); });
    record("gap-2.7", function (): * { return JSON.stringify([1], null, 2.7); });
    record("gap-0", function (): * { return JSON.stringify([1], null, 0); });
    record("gap-neg", function (): * { return JSON.stringify([1], null, -3); });
    record("gap-nan", function (): * { return JSON.stringify([1], null, NaN); });
    record("gap-string12", function (): * { return JSON.stringify([1], null, "abcdefghijkl"); });
    record("gap-bool", function (): * { return JSON.stringify([1], null, true); });
    record("toJSON-ql3", function (): * { return JSON.stringify([new QuietPoint()]); });
    record("cycle", function (): * {
        var o: Object = new Object();
        o.self = o;
        return JSON.stringify(o);
    });
    record("construct", function (): * { return new JSON(); });
}
