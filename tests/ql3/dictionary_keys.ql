// Dictionaries key objects by identity, strong and weak alike: two objects
// whose text is the same are two keys for get, set, delete, in and for-in;
// Strings and numbers key by their text as on any object.
package {
    import vantel.utils.Dictionary;

    class Key {
        public var label: String;
        public function Key(label: String) {
            this.label = label;
        }
        public function toString(): String {
            return "key";
        }
    }

    dynamic class Registry extends Dictionary {
        public function Registry() {
            super(true);
        }
    }

    function show(v: *): String {
        return v is Key ? "Key " + Key(v).label : String(v);
    }

    // The keys a for-in gives, sorted so that the table's order does not matter.
    function keysOf(d: Dictionary): String {
        var names: Array = [];
        for (var k: * in d) names.push(show(k) + "=" + d[k]);
        names.sort();
        return names.join(" ");
    }

    for each (var weak: Boolean in [false, true]) {
        var d: Dictionary = new Dictionary(weak);
        var a: Key = new Key("a");
        var b: Key = new Key("b");
        d[a] = 1;
        d[b] = 2;
        d["key"] = 3;
        d[7] = "seven";
        print(weak ? "weak" : "strong", "get:", d[a], d[b], d["key"], d[7], d["7"]);
        print("  in:", a in d, b in d, "key" in d, new Key("c") in d);
        print("  for-in:", keysOf(d));
        var values: Array = [];
        for each (var v: * in d) values.push(v);
        values.sort();
        print("  for-each:", values.join(" "));
        d[a] = 10;
        print("  overwrite:", d[a], d[b]);
        print("  delete a:", delete d[a], d[a], a in d, d[b], b in d, d["key"]);
        print("  delete key:", delete d["key"], "key" in d, b in d);
        print("  left:", keysOf(d));
    }

    // A plain Object names an object key by its text: both keys are one.
    var o: Object = {};
    var x: Key = new Key("x");
    var y: Key = new Key("y");
    o[x] = 1;
    o[y] = 2;
    print("object:", o[x], o["key"], x in o);

    // A subclass keeps the identity keys; a Dictionary writes itself as
    // "Dictionary" in JSON and its prototype enumerates nothing.
    var r: Registry = new Registry();
    r[x] = "x";
    r[y] = "y";
    print("subclass:", r[x], r[y], r["key"], keysOf(r));
    var names: int = 0;
    for (var p: * in Dictionary.prototype) names++;
    print("json:", JSON.stringify({d: new Dictionary()}), "prototype names:", names);
}
