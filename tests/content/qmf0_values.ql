// Values written and read with ByteArray.objectEncoding 0: each value's
// bytes in hex, then what reads back from them and where the read stopped.
// Crafted bytes for what a writer of ours never sends: dates out of range
// and of negative zero, a reference past the table, a short stream, a
// strict array whose count exceeds the bytes, deep nesting, a switch to the
// newer encoding. qmf0_values_check.py decodes the same traces with a
// decoder of its own, under a fixed time zone.
package {
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.net.IDynamicPropertyOutput;
    import vantel.net.IDynamicPropertyWriter;
    import vantel.net.ObjectEncoding;
    import vantel.net.registerClassAlias;
    import vantel.utils.ByteArray;
    import vantel.utils.Dictionary;
    import vantel.utils.getQualifiedClassName;
    import vantel.xml.XMLDocument;

    public class Main extends Sprite {
        public function Main() {
            registerClassAlias("case.Point", Point);
            var shared: Object = {k: 1};
            var ecma: Array = [true, 2];
            ecma.label = "x";
            var sparse: Array = [];
            sparse[2] = "c";
            var point: Point = new Point();
            point.z = "dyn";
            // One dynamic property: the order of several follows their
            // names' places in the hash table, which no trace should hold.
            var cycle: Object = {};
            cycle.self = cycle;
            show("number", 1.5);
            show("int", -3);
            show("boolean", false);
            show("null", null);
            show("undefined", undefined);
            show("string", "h\u00e9");
            show("empty string", "");
            show("object", {k: "v"});
            show("strict array", [1, "a", null]);
            show("array with a letter key", ecma);
            show("array with a hole", sparse);
            show("one object twice", [shared, shared]);
            show("a cycle", cycle);
            show("aliased class", point);
            show("sealed class without alias", new Sealed());
            show("movie clip", new MovieClip());
            show("function", function(): void {});
            show("object with a function", {f: function(): void {}, n: 1});
            show("xml document", new XMLDocument("<a b=\"1\">t</a>"));
            show("dictionary", new Dictionary());
            show("date of 0", new Date(0));
            show("invalid date", new Date(NaN));

            show("a date in summer", new Date(1719835200000));

            longString(65535);
            longString(65536);

            ObjectEncoding.dynamicPropertyWriter = new OnlyK();
            show("through a dynamic-property writer", {k: 1, other: 2});
            ObjectEncoding.dynamicPropertyWriter = new NullName();
            try {
                show("a writer naming null", {k: 1});
            } catch (e: Error) {
                trace("a writer naming null: " + e.errorID);
            }
            ObjectEncoding.dynamicPropertyWriter = null;

            var deep: Array = [];
            for (var i: int = 0; i < 3000; i++) deep = [deep];
            var refused: ByteArray = new ByteArray();
            refused.objectEncoding = 0;
            try {
                refused.writeObject(deep);
            } catch (e: Error) {
                trace("3,000 nested arrays written: " + e.errorID + ", bytes left " + refused.length);
            }

            crafted("a date past 8.64e15", [11], 8.64e15 + 1, [0, 0]);
            crafted("a date of -0", [11], -0.0, [0, 0]);
            crafted("a date of -0.5", [11], -0.5, [0, 0]);
            crafted("a date of 1.9", [11], 1.9, [0, 0]);
            crafted("a reference past the table", [10, 0, 0, 0, 2, 3, 0, 0, 9, 7, 0, 2]);
            crafted("a reference to the array itself", [10, 0, 0, 0, 2, 3, 0, 0, 9, 7, 0, 0]);
            crafted("a string past the end", [2, 0, 5, 97]);
            crafted("a strict array of 2^31 elements", [10, 127, 255, 255, 255, 6]);
            crafted("an ECMA array of length 2^32 - 1", [8, 255, 255, 255, 255, 0, 0, 9]);
            crafted("a typed object of an unknown alias", [16, 0, 1, 113, 0, 1, 97, 2, 0, 0, 0, 0, 9]);
            crafted("a string with a byte-order mark", [2, 0, 5, 0xEF, 0xBB, 0xBF, 104, 105]);
            crafted("the newer encoding after 17", [17, 6, 5, 104, 105]);
            crafted("a vector of int after 17", [17, 13, 5, 0, 0, 0, 0, 0, 0, 0, 0, 7]);
            crafted("markers without a value", [4, 13, 14, 99]);
            var nested: Array = [];
            for (var j: int = 0; j < 3000; j++) nested.push(10, 0, 0, 0, 1);
            crafted("3,000 nested strict arrays", nested);
        }

        private function hex(bytes: ByteArray, from: uint = 0, to: int = -1): String {
            var out: Array = [];
            var end: uint = to < 0 ? bytes.length : uint(to);
            for (var i: uint = from; i < end; i++) out.push((bytes[i] < 16 ? "0" : "") + bytes[i].toString(16));
            return out.join(" ");
        }

        private function encoded(value: *): ByteArray {
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 0;
            bytes.writeObject(value);
            return bytes;
        }

        private function show(label: String, value: *): void {
            var bytes: ByteArray = encoded(value);
            if (value is Date) {
                // The zone's two bytes depend on where the case runs.
                bytes.position = 9;
                trace(label + ": " + hex(bytes, 0, 9) + " and the zone, which is getTimezoneOffset: " +
                      (int(bytes.readShort()) == int(value.getTimezoneOffset())));
            } else {
                trace(label + ": " + hex(bytes));
            }
            bytes.position = 0;
            var back: * = bytes.readObject();
            trace("  read: " + describe(back, 0) + " (" + bytes.position + " of " + bytes.length + ")");
        }

        private function longString(n: int): void {
            var parts: Array = [];
            for (var i: int = 0; i < n; i++) parts.push("x");
            var bytes: ByteArray = encoded(parts.join(""));
            bytes.position = 0;
            var back: String = bytes.readObject();
            trace("a string of " + n + " bytes: " + hex(bytes, 0, 5) + ", " + bytes.length + " bytes, read " +
                  back.length);
        }

        private function crafted(label: String, head: Array, time: Number = NaN, tail: Array = null): void {
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 0;
            for each (var b: int in head) bytes.writeByte(b);
            if (tail) {
                bytes.writeDouble(time);
                for each (var t: int in tail) bytes.writeByte(t);
            }
            bytes.position = 0;
            try {
                var back: * = bytes.readObject();
                trace(label + ": " + describe(back, 0) + " (" + bytes.position + " of " + bytes.length + ")");
            } catch (e: Error) {
                trace(label + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        private function describe(v: *, depth: int): String {
            if (v === undefined) return "undefined";
            if (v === null) return "null";
            if (depth > 3) return "...";
            if (v is String) return "\"" + (v.length > 20 ? v.substr(0, 20) + "..." : v) + "\"";
            if (v is Number || v is Boolean) return String(v);
            if (v is Date) {
                var time: Number = v.time;
                return "Date " + (time == 0 && 1 / time < 0 ? "-0" : String(time));
            }
            if (v is XMLDocument) return "XMLDocument " + v.toString();
            var parts: Array = [];
            var names: Array = [];
            for (var name: String in v) names.push(name);
            names.sort();
            for each (var n: String in names) parts.push(n + ": " + describe(v[n], depth + 1));
            if (v is Point) parts.unshift("x: " + v.x, "y: " + v.y);
            if (v is Sealed) parts.unshift("s: " + v.s);
            if (v is Array) return "Array(" + v.length + ") {" + parts.join(", ") + "}";
            return getQualifiedClassName(v) + " {" + parts.join(", ") + "}";
        }
    }
}

import vantel.net.IDynamicPropertyOutput;
import vantel.net.IDynamicPropertyWriter;

dynamic class Point {
    public var x: Number = 1;
    public var y: Number = 2;
}

class Sealed {
    public var s: String = "sealed";
}

class OnlyK implements IDynamicPropertyWriter {
    public function writeDynamicProperties(obj: Object, output: IDynamicPropertyOutput): void {
        output.writeDynamicProperty("k", obj.k);
    }
}

class NullName implements IDynamicPropertyWriter {
    public function writeDynamicProperties(obj: Object, output: IDynamicPropertyOutput): void {
        output.writeDynamicProperty(null, 1);
    }
}
