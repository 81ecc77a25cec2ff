// Runs one table of vector cases over each of the four element families and
// records "family:case=result" lines in the global out, which the test reads.
// Each case runs both through the typed methods (late bound, QL3 names) and
// through the prototype functions (public names), as programs use them.
package {
    public var out: String = "";

    function note(kind: String, name: String, value: *): void {
        out += kind + ":" + name + "=" + String(value) + "\n";
    }

    // The vector the last failing case worked on.
    public var lastVector: * = null;

    // Runs the case that must raise; the test reads the error.
    public function fail(kind: int, name: String): * {
        var v: * = make(kind, [2, 3]);
        lastVector = v;
        var join: Function = v.join;
        switch (name) {
        case "pushFixed":
            v.fixed = true;
            return v.push(7);
        case "lengthFixed":
            v.fixed = true;
            v.length = 9;
            return v.length;
        case "popFixed":
            v.fixed = true;
            return v.QL3::pop();
        case "spliceTooFew":
            return v.QL3::splice(1);
        case "protoSpliceTooFew":
            return v.splice(1);
        case "concatArray":
            return v.QL3::concat([5]);
        case "concatOtherFamily":
            return v.QL3::concat(make(kind == 0 ? 1 : 0, [5]));
        case "concatNull":
            return v.QL3::concat(null);
        case "sortNone":
            return v.QL3::sort();
        case "protoSortNone":
            return v.sort();
        case "someNotFunction":
            return v.QL3::some(3);
        case "protoEveryNotFunction":
            return v.every(3);
        case "foreign":
            return join.call(make(kind == 0 ? 1 : 0, [1]), ",");
        case "arrayReceiver":
            return join.call([1, 2], ",");
        case "rangeRead":
            return v[2];
        case "rangeWrite":
            v[3] = 1;
            return v.length;
        }
        return "no such case";
    }

    public function lastJoin(): String {
        return lastVector.join();
    }

    public function failOnce(name: String): * {
        switch (name) {
        case "classElement":
            var dates: Vector.<Date> = new Vector.<Date>();
            dates.push(5);
            return dates.length;
        case "constructVector":
            return new Vector();
        }
        return "no such case";
    }

    function make(kind: int, values: Array): * {
        var v: *;
        if (kind == 0) v = new Vector.<*>();
        else if (kind == 1) v = new Vector.<int>();
        else if (kind == 2) v = new Vector.<uint>();
        else v = new Vector.<Number>();
        for (var i: int = 0; i < values.length; i++) v.push(values[i]);
        return v;
    }

    function cases(kind: int, label: String): void {
        var v: * = make(kind, [1, 2, 3, 4, 5]);
        note(label, "join", v.QL3::join("-"));
        note(label, "toString", v.toString());
        note(label, "sliceAll", v.QL3::slice().join());
        note(label, "sliceTail", v.QL3::slice(-2).join());
        note(label, "sliceEmpty", v.QL3::slice(3, 1).length);
        note(label, "protoSlice", v.slice(undefined, 2).join());
        note(label, "sliceClass", v.QL3::slice(3, 1) is Vector.<*> ? "object" : "own");

        var s: * = make(kind, [1, 2, 3, 4]);
        var removed: * = s.QL3::splice(1, 2, 9);
        note(label, "splice", removed.join() + "|" + s.join());
        s = make(kind, [1, 2, 3, 4, 5]);
        note(label, "spliceNegCount", s.QL3::splice(0, -1).length + "|" + s.join());
        s = make(kind, [1, 2, 3]);
        note(label, "spliceNaN", s.QL3::splice(2, NaN).length + "|" + s.join());
        s = make(kind, [1, 2, 3]);
        s.fixed = true;
        note(label, "spliceFixed", s.splice(0, 1).join() + "|" + s.length);
        s.fixed = false;
        note(label, "push", s.push(7, 8) + "|" + s.join());

        var a: * = make(kind, [1, 2]);
        var b: * = make(kind, [3]);
        var c: * = make(kind, [4]);
        note(label, "concat", a.QL3::concat(b, c).join());
        note(label, "protoConcat", a.concat(b, c).join());

        var d: * = make(kind, [5, 3, 1, 4]);
        note(label, "sortSelf", (d.QL3::sort(function (x: *, y: *): Number { return x - y; }) === d) + "|" + d.join());
        note(label, "sortDesc", d.sort(function (x: *, y: *): Number { return y - x; }).join());
        note(label, "reverse", (d.QL3::reverse() === d) + "|" + d.join());

        var e: * = make(kind, [1, 2, 1, 2]);
        note(label, "indexOf", e.QL3::indexOf(2) + "," + e.indexOf(2, 2) + "," + e.QL3::indexOf(1, -1) + "," + e.indexOf(9));
        note(label, "lastIndexOf", e.QL3::lastIndexOf(1) + "," + e.lastIndexOf(2, 2) + "," + e.QL3::lastIndexOf(1, -100) + "," + e.lastIndexOf(9));
        var empty: * = make(kind, []);
        note(label, "indexOfEmpty", empty.indexOf(1) + "," + empty.lastIndexOf(1));

        var f: * = make(kind, [1, 2, 3]);
        note(label, "qlMap", f.QL3::map(function (x: *, i: int, o: *): * { return x * 2; }));
        note(label, "map", f.map(function (x: *, i: int, o: *): * { return x * 2; }).join());
        note(label, "filter", f.filter(function (x: *, i: int, o: *): Boolean { return x != 2; }).join());
        note(label, "every", f.every(function (x: *, i: int, o: *): Boolean { return x > 0; }));
        note(label, "some", f.some(function (x: *, i: int, o: *): Boolean { return x > 2; }));
        note(label, "popShift", f.pop() + "," + f.shift() + "|" + f.join());
        note(label, "unshift", f.unshift(0, 1) + "|" + f.join());

        // A prototype function on a receiver it does not belong to.
        var foreign: * = kind == 0 ? make(1, [1]) : make(0, [1]);
        var join: Function = v.join;
        note(label, "enumerable", v.propertyIsEnumerable("join"));
    }

    public function runAll(): void {
        out = "";
        cases(0, "object");
        cases(1, "int");
        cases(2, "uint");
        cases(3, "double");

        // What only one family shows.
        var n: Vector.<Number> = new Vector.<Number>();
        n.push(0, NaN, 1);
        note("double", "indexOfNaN", n.indexOf(NaN) + "," + n.QL3::lastIndexOf(NaN));
        note("double", "indexOfNegZero", n.indexOf(-0));
        var o: Vector.<*> = new Vector.<*>();
        o.push(1, null, undefined);
        note("object", "joinNulls", o.join());
        var locale: Vector.<*> = new Vector.<*>();
        locale.push({toLocaleString: function (): String { return "L"; }}, null, undefined);
        note("object", "localeNulls", locale.toLocaleString());
        note("object", "joinNullSeparator", o.QL3::join(null) + "|" + o.join(null));
        note("object", "indexOfUndefined", o.QL3::indexOf(undefined) + "," + o.indexOf(undefined));
        var i: Vector.<int> = new Vector.<int>();
        i.push(1.9, -2.5, "7");
        note("int", "coerced", i.join());
        note("int", "typedLength", i.length);

        // A class element type: its class is made once, shares the object
        // family's prototype and coerces what is written.
        var dates: Vector.<Date> = new Vector.<Date>();
        dates.push(new Date(0));
        note("date", "sameClass", Vector.<Date> === Vector.<Date>);
    }

    runAll();
}
