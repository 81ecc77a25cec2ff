#!/usr/bin/env python3
"""Writes the four vector family classes of vector.ql from one body.

The families share every method step for step; only the class name, the
native halves and the element type differ. Run with --write to replace the
block between the markers in vector.ql, or with no argument to check that
vector.ql holds what this script writes (exit status 1 when it does not).
"""
import pathlib
import sys

FAMILIES = [
    # class, native class, native instance, element type, search conversion
    ("Vector$object", "ObjectVectorClass", "ObjectVectorObject", "*", "Object"),
    ("Vector$int", "IntVectorClass", "IntVectorObject", "int", "int"),
    ("Vector$uint", "UIntVectorClass", "UIntVectorObject", "uint", "uint"),
    ("Vector$double", "DoubleVectorClass", "DoubleVectorObject", "Number", "Number"),
]

BODY = r'''
    [native(cls="@NCLS@", gc="exact", instance="@NINST@", methods="auto", construct="override")]
    internal final dynamic class @CLS@ {
        // Length and fixed are set by the native construction.
        public function @CLS@(length: uint = 0, fixed: Boolean = false) {}

        private native function newThisType(): @CLS@;
        public native function get length(): uint;
        public native function set length(n: uint): void;
        public native function get fixed(): Boolean;
        public native function set fixed(f: Boolean): void;

        QL3 function toString(): String {
            return QL3::join(",");
        }
        QL3 function toLocaleString(): String {
            var n: uint = length;
            var s: String = "";
            for (var i: uint = 0; i < n; i++) {
                var x: * = this[i];
                if (x !== undefined && x !== null) s += x.toLocaleString();
                if (i + 1 < n) s += ",";
            }
            return s;
        }
        QL3 function join(separator: String = ","): String {
            var n: uint = length;
            var s: String = "";
            for (var i: uint = 0; i < n; i++) {
                s += this[i];
                if (i + 1 < n) s += separator;
            }
            return s;
        }
        private function _concat(items: Array): * {
            var result: @CLS@ = newThisType();
            result._spliceHelper(0, length, 0, this, 0);
            var switchSet: Boolean = compatibilityFix(504525);
            var count: uint = items.length;
            for (var j: uint = 0; j < count; j++) {
                var item: @CLS@ = castToThisType(items[j]);
                var at: uint = switchSet ? result.length : length;
                result._spliceHelper(at, item.length, 0, item, 0);
            }
            return result;
        }
        QL3 function every(callback: Function, thisObject: Object = null): Boolean {
            return _every(this, callback, thisObject);
        }
        QL3 function forEach(callback: Function, thisObject: Object = null): void {
            _forEach(this, callback, thisObject);
        }
        QL3 function map(callback: Function, thisObject: Object = null): * {
            var result: * = _map(callback, thisObject);
            if (compatibilityFix(574600)) return result;
            return undefined;
        }
        QL3 native function push(...values): uint;
        private native function _reverse(): void;
        QL3 function some(callback: *, thisObject: Object = null): Boolean {
            var f: Function = callback;
            return _some(this, f, thisObject);
        }
        private function _slice(start: Number = 0, end: Number = 2147483647): * {
            var first: uint = clamp(start, length);
            var limit: uint = clamp(end, length);
            if (limit < first) limit = first;
            var result: @CLS@ = newThisType();
            result._spliceHelper(0, limit - first, 0, this, first);
            return result;
        }
        private function _splice(start: *, deleteCount: *, items: Array): * {
            var first: uint = clamp(Number(start), length);
            var count: uint = clamp(Number(deleteCount), length - first);
            var result: @CLS@ = newThisType();
            result._spliceHelper(0, count, 0, this, first);
            _spliceHelper(first, items.length, count, items, 0);
            return result;
        }
        private native function _spliceHelper(at: uint, insertCount: uint, deleteCount: uint, source: Object,
                                              sourceOffset: uint): void;
        QL3 native function unshift(...values): uint;
        private native function _filter(callback: Function, thisObject: *): *;
        private native function _map(callback: Function, thisObject: *): *;
        // A position that may be negative, fractional or not finite as an
        // index in 0 to limit.
        private function clamp(value: Number, limit: uint): uint {
            var r: uint;
            if (value < 0) {
                var t: Number = value + limit;
                if (t < 0) return 0;
                r = t;
                return r;
            }
            if (value > limit) return limit;
            if (value != value) return 0;
            r = value;
            return r;
        }
        QL3 function concat(...items): @CLS@ {
            return _concat(items);
        }
        QL3 function filter(callback: Function, thisObject: Object = null): @CLS@ {
            return _filter(callback, thisObject);
        }
        QL3 native function pop(): @ELEM@;
        QL3 function reverse(): @CLS@ {
            _reverse();
            return this;
        }
        QL3 native function shift(): @ELEM@;
        QL3 function slice(start: Number = 0, end: Number = 2147483647): @CLS@ {
            return _slice(start, end);
        }
        QL3 function sort(compare: *): @CLS@ {
            _sort(this, [compare]);
            return this;
        }
        QL3 function splice(start: Number, deleteCount: Number, ...items): @CLS@ {
            return _splice(start, deleteCount, items);
        }
        QL3 function indexOf(value: @SEARCH@, fromIndex: Number = 0): Number {
            var i: uint = clamp(fromIndex, length);
            var n: uint = length;
            while (i < n) {
                if (this[i] === value) return i;
                i++;
            }
            return -1;
        }
        QL3 function lastIndexOf(value: @SEARCH@, fromIndex: Number = 2147483647): Number {
            var i: int = clamp(fromIndex, length);
            if (i == length) i = i - 1;
            while (i >= 0) {
                if (this[i] === value) return i;
                i--;
            }
            return -1;
        }

        // The receiver of a prototype function as a vector of this class
        // (null and undefined give null; TypeError 1034 for anything else).
        private static final function castToThisType(value: *): @CLS@ {
            return value;
        }
        private static final native function _every(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _forEach(vector: *, callback: Function, thisObject: *): void;
        private static final native function _some(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _sort(vector: *, args: Array): *;

        prototype.push = function (...values): uint {
            var v: @CLS@ = @CLS@.castToThisType(this);
            if (v.fixed) Error.throwError(RangeError, 1126);
            var n: uint = v.length;
            var count: uint = values.length;
            for (var i: uint = 0; i < count; i++) {
                v[n] = values[i];
                n++;
            }
            v.length = n;
            return n;
        };
        prototype.toString = function (): String {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v.QL3::toString();
        };
        prototype.toLocaleString = function (): String {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v.QL3::toLocaleString();
        };
        prototype.join = function (separator: * = undefined): String {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var s: String = separator == undefined ? "," : String(separator);
            return v.QL3::join(s);
        };
        prototype.concat = function (...items): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v._concat(items);
        };
        prototype.every = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return @CLS@._every(v, f, t);
        };
        prototype.filter = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._filter(f, t);
        };
        prototype.forEach = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            @CLS@._forEach(v, f, t);
        };
        prototype.indexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var from: Number = Number(fromIndex);
            var x: @SEARCH@ = value;
            return v.QL3::indexOf(x, from);
        };
        prototype.lastIndexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var from: Number = fromIndex == undefined ? Infinity : Number(fromIndex);
            var x: @SEARCH@ = value;
            return v.QL3::lastIndexOf(x, from);
        };
        prototype.map = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._map(f, t);
        };
        prototype.pop = function (): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v.QL3::pop();
        };
        prototype.reverse = function (): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v.QL3::reverse();
        };
        prototype.shift = function (): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return v.QL3::shift();
        };
        prototype.slice = function (start: * = undefined, end: * = undefined): * {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var first: Number = start == undefined ? 0 : Number(start);
            var last: Number = end == undefined ? 2147483647 : Number(end);
            return v._slice(first, last);
        };
        prototype.some = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return @CLS@._some(v, f, t);
        };
        // A declared result keeps sort and splice out of the lenient
        // argument count of untyped closures: too few arguments raise 1063.
        prototype.sort = function (compare: *): Object {
            var v: @CLS@ = @CLS@.castToThisType(this);
            return @CLS@._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): Object {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var first: Number = Number(start);
            var count: Number = Number(deleteCount);
            return v._splice(first, count, items);
        };
        prototype.unshift = function (...values): uint {
            var v: @CLS@ = @CLS@.castToThisType(this);
            var f: Function = v.QL3::unshift;
            return f.QL3::apply(v, values);
        };
        _dontEnumPrototype(prototype);
    }
'''

BEGIN = "    // ---- The vector families, written by gen-vector-classes.py\n"
END = "    // ---- End of the vector families\n"


def generate():
    out = [BEGIN]
    for cls, ncls, ninst, elem, search in FAMILIES:
        body = BODY.replace("@CLS@", cls).replace("@NCLS@", ncls).replace("@NINST@", ninst)
        out.append(body.replace("@ELEM@", elem).replace("@SEARCH@", search))
    out.append(END)
    return "".join(out)


def main():
    path = pathlib.Path(__file__).with_name("vector.ql")
    text = path.read_text()
    start = text.index(BEGIN)
    end = text.index(END) + len(END)
    new = text[:start] + generate() + text[end:]
    if "--write" in sys.argv[1:]:
        path.write_text(new)
        return 0
    if new != text:
        print("vector.ql: the vector families differ from gen-vector-classes.py; run it with --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
