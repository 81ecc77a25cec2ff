// Sites that read, write and test plain objects' properties by names known
// only at run time, each met by receivers and names that must not take the
// answer the site kept for another: a second table layout, a name deleted
// and set again, a table grown and rehashed under the kept slot, a name
// found on the prototype then shadowed, names of digits, a name built at
// run time, a name marked not enumerable, more names than a site keeps,
// and receivers that are no plain object (a class with a getter and a
// setter, a sealed class, a Dictionary, an Array, a Proxy, null, undefined).
package {
    import vantel.utils.Dictionary;
    import vantel.utils.Proxy;
    import vantel.utils.vantel_proxy;

    class Box {
        public var alpha: int = 10;
        private var kept: int = 0;
        public function get beta(): int { return kept + 1000; }
        public function set beta(v: int): void { kept = v; }
    }

    dynamic class Open {
        public var alpha: String = "fixed";
    }

    class Echo extends Proxy {
        override vantel_proxy function getProperty(name: *): * { return "proxy read " + name; }
        override vantel_proxy function setProperty(name: *, value: *): void { print("proxy write", name, value); }
        override vantel_proxy function hasProperty(name: *): Boolean { return String(name) == "alpha"; }
    }

    // One read site, one write site and one in site for every case.
    function read(o: *, n: *): * { return o[n]; }
    function write(o: *, n: *, v: *): void { o[n] = v; }
    function has(o: *, n: *): Boolean { return n in o; }
    function readString(o: Object, n: String): * { return o[n]; }
    function writeString(o: Object, n: String, v: *): void { o[n] = v; }

    function attempt(label: String, f: Function): void {
        try {
            print(label, f());
        } catch (e: Error) {
            print(label, e.errorID, e.name);
        }
    }

    // The enumerable pairs, sorted: a table's order follows its keys'
    // addresses.
    function keys(o: Object): String {
        var out: Array = [];
        for (var k: String in o) out.push(k + "=" + o[k]);
        out.sort();
        return out.join(",");
    }

    var names: Array = ["alpha", "beta", "gamma", "delta"];
    var a: Object = {alpha: 1, beta: 2, gamma: 3, delta: 4};
    var b: Object = {delta: 40, gamma: 30, beta: 20, alpha: 10};
    for (var round: int = 0; round < 3; round++)
        for (var i: int = 0; i < 4; i++) {
            write(a, names[i], read(a, names[i]) + 1);
            write(b, names[i], read(b, names[i]) + 1);
        }
    print("layouts", keys(a), keys(b));

    delete a.beta;
    print("deleted", read(a, "beta"), has(a, "beta"), a.hasOwnProperty("beta"), keys(a));
    write(a, "beta", "back");
    print("set again", read(a, "beta"), has(a, "beta"), keys(a));

    var grown: Object = {alpha: 1};
    print("before growth", read(grown, "alpha"), has(grown, "alpha"));
    for (var g: int = 0; g < 50; g++) grown["extra" + g] = g;
    write(grown, "alpha", 2);
    print("after growth", read(grown, "alpha"), read(grown, "extra49"), has(grown, "extra0"), has(grown, "nothere"));

    var plain: Object = {};
    Object.prototype.inherited = "from prototype";
    print("prototype", read(plain, "inherited"), has(plain, "inherited"), plain.hasOwnProperty("inherited"));
    write(plain, "inherited", "own");
    print("shadowed", read(plain, "inherited"), read({}, "inherited"));
    delete plain.inherited;
    print("unshadowed", read(plain, "inherited"));
    delete Object.prototype.inherited;
    print("gone", read(plain, "inherited"), has(plain, "inherited"));

    var digits: Object = {};
    write(digits, "1", "one");
    write(digits, 2, "two");
    write(digits, "01", "zero one");
    print("digits", read(digits, 1), read(digits, "2"), read(digits, "01"), read(digits, 1.0), has(digits, "1"),
          has(digits, 1), keys(digits));

    var built: String = "al" + names[0].substring(2);
    print("built", readString(a, built), has(a, built), readString(a, built.toUpperCase().toLowerCase()));
    writeString(a, built, 99);
    print("built write", read(a, "alpha"));

    a.setPropertyIsEnumerable("gamma", false);
    write(a, "gamma", 77);
    print("not enumerable", read(a, "gamma"), a.propertyIsEnumerable("gamma"), keys(a));

    var many: Object = {};
    for (var m: int = 0; m < 40; m++) write(many, "k" + m, m * 2);
    var total: int = 0;
    for (round = 0; round < 3; round++)
        for (m = 0; m < 40; m++) total += read(many, "k" + m);
    print("many names", total);

    var values: Object = {v: 0};
    var kinds: Array = [1.5, "text", null, undefined, true, 268435455, 268435456, -0.0, {inner: 1}];
    for (var q: int = 0; q < kinds.length; q++) {
        write(values, "v", kinds[q]);
        print("value", typeof read(values, "v"), read(values, "v") === kinds[q], has(values, "v"));
    }

    var box: Box = new Box();
    write(box, "beta", 5);
    print("class", read(box, "alpha"), read(box, "beta"), has(box, "beta"), has(box, "gamma"));
    attempt("sealed read", function (): * { return read(box, "gamma"); });
    attempt("sealed write", function (): * { write(box, "gamma", 1); return "written"; });
    var open: Open = new Open();
    write(open, "gamma", "dynamic");
    print("dynamic class", read(open, "alpha"), read(open, "gamma"), keys(open));

    var dict: Dictionary = new Dictionary();
    write(dict, "alpha", "in dictionary");
    write(dict, a, "object key");
    print("dictionary", read(dict, "alpha"), read(dict, a), has(dict, "alpha"), read(a, "alpha"));

    var list: Array = [5, 6, 7];
    write(list, "alpha", "named");
    print("array", read(list, "alpha"), read(list, "1"), read(list, "length"), has(list, "alpha"), has(list, "2"));

    var echo: Echo = new Echo();
    write(echo, "alpha", 3);
    print("proxy", read(echo, "alpha"), has(echo, "alpha"), has(echo, "beta"));

    attempt("null read", function (): * { return read(null, "alpha"); });
    attempt("undefined read", function (): * { return read(undefined, "alpha"); });
    attempt("null write", function (): * { write(null, "alpha", 1); return "written"; });
    attempt("null in", function (): * { return has(null, "alpha"); });
    print("plain again", read(a, "alpha"), read(b, "delta"), has(a, "alpha"), keys(b));
}
