// Runs one table of vector cases over each of the four element families and
// records "family:case=result" lines in the global out, which the test reads.
// Each case runs both through the typed methods (late bound, QL3 names) and
// through the prototype functions (public names), as programs use them.
package {
    public var out: String = "";

    function note(kind: String, name: String, value: *): void {
        out += kind + ":" + name + "=" + String(value) + "\n";
    }

    // The error id a call raised, or its result.
    function attempt(f: Function): * {
        try {
            return f();
        } catch (e: Error) {
            return "E" + e.errorID;
        } catch (x) {
            return "X" + String(x);
        }
        return undefined;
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
        note(label, "pushFixed", attempt(function (): * { return s.push(7); }) + "|" + s.join());
        note(label, "lengthFixed", attempt(function (): * { s.length = 9; return s.length; }));
        s.fixed = false;
        note(label, "push", s.push(7, 8) + "|" + s.join());
        note(label, "spliceTooFew", attempt(function (): * { return s.QL3::splice(1); }));

        var a: * = make(kind, [1, 2]);
        var b: * = make(kind, [3]);
        var c: * = make(kind, [4]);
        note(label, "concat", a.QL3::concat(b, c).join());
        note(label, "protoConcat", a.concat(b, c).join());
        note(label, "concatArray", attempt(function (): * { return a.QL3::concat([5]); }));
        note(label, "concatNull", attempt(function (): * { return a.QL3::concat(null); }));
        note(label, "concatFixed", attempt(function (): * { a.fixed = true; var r: * = a.QL3::concat(b); a.fixed = false; return r.fixed; }));

        var d: * = make(kind, [5, 3, 1, 4]);
        note(label, "sortSelf", (d.QL3::sort(function (x: *, y: *): Number { return x - y; }) === d) + "|" + d.join());
        note(label, "sortDesc", d.sort(function (x: *, y: *): Number { return y - x; }).join());
        note(label, "reverse", (d.QL3::reverse() === d) + "|" + d.join());
        note(label, "sortNone", attempt(function (): * { return d.QL3::sort(); }));

        var e: * = make(kind, [1, 2, 1, 2]);
        note(label, "indexOf", e.QL3::indexOf(2) + "," + e.indexOf(2, 2) + "," + e.QL3::indexOf(1, -1) + "," + e.indexOf(9));
        note(label, "lastIndexOf", e.QL3::lastIndexOf(1) + "," + e.lastIndexOf(2, 2) + "," + e.QL3::lastIndexOf(1, -100) + "," + e.lastIndexOf(9));
        var empty: * = make(kind, []);
        note(label, "indexOfEmpty", empty.indexOf(1) + "," + empty.lastIndexOf(1));

        var f: * = make(kind, [1, 2, 3]);
        note(label, "map", f.map(function (x: *, i: int, o: *): * { return x * 2; }).join());
        note(label, "filter", f.filter(function (x: *, i: int, o: *): Boolean { return x != 2; }).join());
        note(label, "every", f.every(function (x: *, i: int, o: *): Boolean { return x > 0; }));
        note(label, "some", f.some(function (x: *, i: int, o: *): Boolean { return x > 2; }));
        note(label, "someNotFunction", attempt(function (): * { return f.QL3::some(3); }));
        note(label, "popShift", f.pop() + "," + f.shift() + "|" + f.join());
        note(label, "unshift", f.unshift(0, 1) + "|" + f.join());

        // A prototype function on a receiver it does not belong to.
        var foreign: * = kind == 0 ? make(1, [1]) : make(0, [1]);
        var join: Function = v.join;
        note(label, "foreign", attempt(function (): * { return join.call(foreign, ","); }));
        note(label, "arrayReceiver", attempt(function (): * { return join.call([1, 2], ","); }));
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
        note("object", "localeNulls", o.toLocaleString());
        note("object", "joinNullSeparator", o.QL3::join(null) + "|" + o.join(null));
        note("object", "indexOfUndefined", o.QL3::indexOf(undefined) + "," + o.indexOf(undefined));
        var i: Vector.<int> = new Vector.<int>();
        i.push(1.9, -2.5, "7");
        note("int", "coerced", i.join());
        note("int", "typedLength", i.length);
        note("int", "rangeRead", attempt(function (): * { return i[3]; }));

        // A class element type: its class is made once, shares the object
        // family's prototype and coerces what is written.
        var dates: Vector.<Date> = new Vector.<Date>();
        dates.push(new Date(0));
        note("date", "sameClass", Vector.<Date> === Vector.<Date>);
        note("date", "badElement", attempt(function (): * { dates.push(5); return dates.length; }));
        note("date", "castByObjectFamily", attempt(function (): * { return dates.join(); }) != "E1034");
        note("apply", "noArgument", attempt(function (): * { return new Vector(); }));
    }

    runAll();
}
