// The vector classes: Vector, applied to an element type, and the four
// families it gives (objects, int, uint, Number). Their script runs when
// a program first names one of them, so that a program using no vector
// never makes their classes or their prototypes' functions.
package __QL3__.vec {
    // Only applied to an element type (Vector.<T>); never constructed itself.
    [native(cls="VectorClass", gc="exact", instance="ObjectVectorObject", methods="auto", construct="override")]
    public final dynamic class Vector {
        public function Vector() {}
    }

    // ---- The vector families, written by gen-vector-classes.py

    [native(cls="ObjectVectorClass", gc="exact", instance="ObjectVectorObject", methods="auto", construct="override")]
    internal final dynamic class Vector$object {
        // Length and fixed are set by the native construction.
        public function Vector$object(length: uint = 0, fixed: Boolean = false) {}

        private native function newThisType(): Vector$object;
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
            var result: Vector$object = newThisType();
            result._spliceHelper(0, length, 0, this, 0);
            var switchSet: Boolean = compatibilityFix(504525);
            var count: uint = items.length;
            for (var j: uint = 0; j < count; j++) {
                var item: Vector$object = castToThisType(items[j]);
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
            var result: Vector$object = newThisType();
            result._spliceHelper(0, limit - first, 0, this, first);
            return result;
        }
        private function _splice(start: *, deleteCount: *, items: Array): * {
            var first: uint = clamp(Number(start), length);
            var count: uint = clamp(Number(deleteCount), length - first);
            var result: Vector$object = newThisType();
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
        QL3 function concat(...items): Vector$object {
            return _concat(items);
        }
        QL3 function filter(callback: Function, thisObject: Object = null): Vector$object {
            return _filter(callback, thisObject);
        }
        QL3 native function pop(): *;
        QL3 function reverse(): Vector$object {
            _reverse();
            return this;
        }
        QL3 native function shift(): *;
        QL3 function slice(start: Number = 0, end: Number = 2147483647): Vector$object {
            return _slice(start, end);
        }
        QL3 function sort(compare: *): Vector$object {
            _sort(this, [compare]);
            return this;
        }
        QL3 function splice(start: Number, deleteCount: Number, ...items): Vector$object {
            return _splice(start, deleteCount, items);
        }
        QL3 function indexOf(value: Object, fromIndex: Number = 0): Number {
            var i: uint = clamp(fromIndex, length);
            var n: uint = length;
            while (i < n) {
                if (this[i] === value) return i;
                i++;
            }
            return -1;
        }
        QL3 function lastIndexOf(value: Object, fromIndex: Number = 2147483647): Number {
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
        private static final function castToThisType(value: *): Vector$object {
            return value;
        }
        private static final native function _every(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _forEach(vector: *, callback: Function, thisObject: *): void;
        private static final native function _some(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _sort(vector: *, args: Array): *;

        prototype.push = function (...values): uint {
            var v: Vector$object = Vector$object.castToThisType(this);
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
            var v: Vector$object = Vector$object.castToThisType(this);
            return v.QL3::toString();
        };
        prototype.toLocaleString = function (): String {
            var v: Vector$object = Vector$object.castToThisType(this);
            return v.QL3::toLocaleString();
        };
        prototype.join = function (separator: * = undefined): String {
            var v: Vector$object = Vector$object.castToThisType(this);
            var s: String = separator == undefined ? "," : String(separator);
            return v.QL3::join(s);
        };
        prototype.concat = function (...items): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            return v._concat(items);
        };
        prototype.every = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$object = Vector$object.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$object._every(v, f, t);
        };
        prototype.filter = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._filter(f, t);
        };
        prototype.forEach = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            Vector$object._forEach(v, f, t);
        };
        prototype.indexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$object = Vector$object.castToThisType(this);
            var from: Number = Number(fromIndex);
            var x: Object = value;
            return v.QL3::indexOf(x, from);
        };
        prototype.lastIndexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$object = Vector$object.castToThisType(this);
            var from: Number = fromIndex == undefined ? Infinity : Number(fromIndex);
            var x: Object = value;
            return v.QL3::lastIndexOf(x, from);
        };
        prototype.map = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._map(f, t);
        };
        prototype.pop = function (): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            return v.QL3::pop();
        };
        prototype.reverse = function (): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            return v.QL3::reverse();
        };
        prototype.shift = function (): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            return v.QL3::shift();
        };
        prototype.slice = function (start: * = undefined, end: * = undefined): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            var first: Number = start == undefined ? 0 : Number(start);
            var last: Number = end == undefined ? 2147483647 : Number(end);
            return v._slice(first, last);
        };
        prototype.some = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$object = Vector$object.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$object._some(v, f, t);
        };
        // A declared result keeps sort and splice out of the lenient
        // argument count of untyped closures: too few arguments raise 1063.
        prototype.sort = function (compare: *): Object {
            var v: Vector$object = Vector$object.castToThisType(this);
            return Vector$object._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): Object {
            var v: Vector$object = Vector$object.castToThisType(this);
            var first: Number = Number(start);
            var count: Number = Number(deleteCount);
            return v._splice(first, count, items);
        };
        prototype.unshift = function (...values): uint {
            var v: Vector$object = Vector$object.castToThisType(this);
            var f: Function = v.QL3::unshift;
            return f.QL3::apply(v, values);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="IntVectorClass", gc="exact", instance="IntVectorObject", methods="auto", construct="override")]
    internal final dynamic class Vector$int {
        // Length and fixed are set by the native construction.
        public function Vector$int(length: uint = 0, fixed: Boolean = false) {}

        private native function newThisType(): Vector$int;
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
            var result: Vector$int = newThisType();
            result._spliceHelper(0, length, 0, this, 0);
            var switchSet: Boolean = compatibilityFix(504525);
            var count: uint = items.length;
            for (var j: uint = 0; j < count; j++) {
                var item: Vector$int = castToThisType(items[j]);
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
            var result: Vector$int = newThisType();
            result._spliceHelper(0, limit - first, 0, this, first);
            return result;
        }
        private function _splice(start: *, deleteCount: *, items: Array): * {
            var first: uint = clamp(Number(start), length);
            var count: uint = clamp(Number(deleteCount), length - first);
            var result: Vector$int = newThisType();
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
        QL3 function concat(...items): Vector$int {
            return _concat(items);
        }
        QL3 function filter(callback: Function, thisObject: Object = null): Vector$int {
            return _filter(callback, thisObject);
        }
        QL3 native function pop(): int;
        QL3 function reverse(): Vector$int {
            _reverse();
            return this;
        }
        QL3 native function shift(): int;
        QL3 function slice(start: Number = 0, end: Number = 2147483647): Vector$int {
            return _slice(start, end);
        }
        QL3 function sort(compare: *): Vector$int {
            _sort(this, [compare]);
            return this;
        }
        QL3 function splice(start: Number, deleteCount: Number, ...items): Vector$int {
            return _splice(start, deleteCount, items);
        }
        QL3 function indexOf(value: int, fromIndex: Number = 0): Number {
            var i: uint = clamp(fromIndex, length);
            var n: uint = length;
            while (i < n) {
                if (this[i] === value) return i;
                i++;
            }
            return -1;
        }
        QL3 function lastIndexOf(value: int, fromIndex: Number = 2147483647): Number {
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
        private static final function castToThisType(value: *): Vector$int {
            return value;
        }
        private static final native function _every(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _forEach(vector: *, callback: Function, thisObject: *): void;
        private static final native function _some(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _sort(vector: *, args: Array): *;

        prototype.push = function (...values): uint {
            var v: Vector$int = Vector$int.castToThisType(this);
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
            var v: Vector$int = Vector$int.castToThisType(this);
            return v.QL3::toString();
        };
        prototype.toLocaleString = function (): String {
            var v: Vector$int = Vector$int.castToThisType(this);
            return v.QL3::toLocaleString();
        };
        prototype.join = function (separator: * = undefined): String {
            var v: Vector$int = Vector$int.castToThisType(this);
            var s: String = separator == undefined ? "," : String(separator);
            return v.QL3::join(s);
        };
        prototype.concat = function (...items): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            return v._concat(items);
        };
        prototype.every = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$int = Vector$int.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$int._every(v, f, t);
        };
        prototype.filter = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._filter(f, t);
        };
        prototype.forEach = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            Vector$int._forEach(v, f, t);
        };
        prototype.indexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$int = Vector$int.castToThisType(this);
            var from: Number = Number(fromIndex);
            var x: int = value;
            return v.QL3::indexOf(x, from);
        };
        prototype.lastIndexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$int = Vector$int.castToThisType(this);
            var from: Number = fromIndex == undefined ? Infinity : Number(fromIndex);
            var x: int = value;
            return v.QL3::lastIndexOf(x, from);
        };
        prototype.map = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._map(f, t);
        };
        prototype.pop = function (): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            return v.QL3::pop();
        };
        prototype.reverse = function (): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            return v.QL3::reverse();
        };
        prototype.shift = function (): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            return v.QL3::shift();
        };
        prototype.slice = function (start: * = undefined, end: * = undefined): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            var first: Number = start == undefined ? 0 : Number(start);
            var last: Number = end == undefined ? 2147483647 : Number(end);
            return v._slice(first, last);
        };
        prototype.some = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$int = Vector$int.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$int._some(v, f, t);
        };
        // A declared result keeps sort and splice out of the lenient
        // argument count of untyped closures: too few arguments raise 1063.
        prototype.sort = function (compare: *): Object {
            var v: Vector$int = Vector$int.castToThisType(this);
            return Vector$int._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): Object {
            var v: Vector$int = Vector$int.castToThisType(this);
            var first: Number = Number(start);
            var count: Number = Number(deleteCount);
            return v._splice(first, count, items);
        };
        prototype.unshift = function (...values): uint {
            var v: Vector$int = Vector$int.castToThisType(this);
            var f: Function = v.QL3::unshift;
            return f.QL3::apply(v, values);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="UIntVectorClass", gc="exact", instance="UIntVectorObject", methods="auto", construct="override")]
    internal final dynamic class Vector$uint {
        // Length and fixed are set by the native construction.
        public function Vector$uint(length: uint = 0, fixed: Boolean = false) {}

        private native function newThisType(): Vector$uint;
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
            var result: Vector$uint = newThisType();
            result._spliceHelper(0, length, 0, this, 0);
            var switchSet: Boolean = compatibilityFix(504525);
            var count: uint = items.length;
            for (var j: uint = 0; j < count; j++) {
                var item: Vector$uint = castToThisType(items[j]);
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
            var result: Vector$uint = newThisType();
            result._spliceHelper(0, limit - first, 0, this, first);
            return result;
        }
        private function _splice(start: *, deleteCount: *, items: Array): * {
            var first: uint = clamp(Number(start), length);
            var count: uint = clamp(Number(deleteCount), length - first);
            var result: Vector$uint = newThisType();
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
        QL3 function concat(...items): Vector$uint {
            return _concat(items);
        }
        QL3 function filter(callback: Function, thisObject: Object = null): Vector$uint {
            return _filter(callback, thisObject);
        }
        QL3 native function pop(): uint;
        QL3 function reverse(): Vector$uint {
            _reverse();
            return this;
        }
        QL3 native function shift(): uint;
        QL3 function slice(start: Number = 0, end: Number = 2147483647): Vector$uint {
            return _slice(start, end);
        }
        QL3 function sort(compare: *): Vector$uint {
            _sort(this, [compare]);
            return this;
        }
        QL3 function splice(start: Number, deleteCount: Number, ...items): Vector$uint {
            return _splice(start, deleteCount, items);
        }
        QL3 function indexOf(value: uint, fromIndex: Number = 0): Number {
            var i: uint = clamp(fromIndex, length);
            var n: uint = length;
            while (i < n) {
                if (this[i] === value) return i;
                i++;
            }
            return -1;
        }
        QL3 function lastIndexOf(value: uint, fromIndex: Number = 2147483647): Number {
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
        private static final function castToThisType(value: *): Vector$uint {
            return value;
        }
        private static final native function _every(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _forEach(vector: *, callback: Function, thisObject: *): void;
        private static final native function _some(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _sort(vector: *, args: Array): *;

        prototype.push = function (...values): uint {
            var v: Vector$uint = Vector$uint.castToThisType(this);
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
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v.QL3::toString();
        };
        prototype.toLocaleString = function (): String {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v.QL3::toLocaleString();
        };
        prototype.join = function (separator: * = undefined): String {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var s: String = separator == undefined ? "," : String(separator);
            return v.QL3::join(s);
        };
        prototype.concat = function (...items): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v._concat(items);
        };
        prototype.every = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$uint._every(v, f, t);
        };
        prototype.filter = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._filter(f, t);
        };
        prototype.forEach = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            Vector$uint._forEach(v, f, t);
        };
        prototype.indexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var from: Number = Number(fromIndex);
            var x: uint = value;
            return v.QL3::indexOf(x, from);
        };
        prototype.lastIndexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var from: Number = fromIndex == undefined ? Infinity : Number(fromIndex);
            var x: uint = value;
            return v.QL3::lastIndexOf(x, from);
        };
        prototype.map = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._map(f, t);
        };
        prototype.pop = function (): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v.QL3::pop();
        };
        prototype.reverse = function (): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v.QL3::reverse();
        };
        prototype.shift = function (): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return v.QL3::shift();
        };
        prototype.slice = function (start: * = undefined, end: * = undefined): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var first: Number = start == undefined ? 0 : Number(start);
            var last: Number = end == undefined ? 2147483647 : Number(end);
            return v._slice(first, last);
        };
        prototype.some = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$uint._some(v, f, t);
        };
        // A declared result keeps sort and splice out of the lenient
        // argument count of untyped closures: too few arguments raise 1063.
        prototype.sort = function (compare: *): Object {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return Vector$uint._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): Object {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var first: Number = Number(start);
            var count: Number = Number(deleteCount);
            return v._splice(first, count, items);
        };
        prototype.unshift = function (...values): uint {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            var f: Function = v.QL3::unshift;
            return f.QL3::apply(v, values);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="DoubleVectorClass", gc="exact", instance="DoubleVectorObject", methods="auto", construct="override")]
    internal final dynamic class Vector$double {
        // Length and fixed are set by the native construction.
        public function Vector$double(length: uint = 0, fixed: Boolean = false) {}

        private native function newThisType(): Vector$double;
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
            var result: Vector$double = newThisType();
            result._spliceHelper(0, length, 0, this, 0);
            var switchSet: Boolean = compatibilityFix(504525);
            var count: uint = items.length;
            for (var j: uint = 0; j < count; j++) {
                var item: Vector$double = castToThisType(items[j]);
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
            var result: Vector$double = newThisType();
            result._spliceHelper(0, limit - first, 0, this, first);
            return result;
        }
        private function _splice(start: *, deleteCount: *, items: Array): * {
            var first: uint = clamp(Number(start), length);
            var count: uint = clamp(Number(deleteCount), length - first);
            var result: Vector$double = newThisType();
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
        QL3 function concat(...items): Vector$double {
            return _concat(items);
        }
        QL3 function filter(callback: Function, thisObject: Object = null): Vector$double {
            return _filter(callback, thisObject);
        }
        QL3 native function pop(): Number;
        QL3 function reverse(): Vector$double {
            _reverse();
            return this;
        }
        QL3 native function shift(): Number;
        QL3 function slice(start: Number = 0, end: Number = 2147483647): Vector$double {
            return _slice(start, end);
        }
        QL3 function sort(compare: *): Vector$double {
            _sort(this, [compare]);
            return this;
        }
        QL3 function splice(start: Number, deleteCount: Number, ...items): Vector$double {
            return _splice(start, deleteCount, items);
        }
        QL3 function indexOf(value: Number, fromIndex: Number = 0): Number {
            var i: uint = clamp(fromIndex, length);
            var n: uint = length;
            while (i < n) {
                if (this[i] === value) return i;
                i++;
            }
            return -1;
        }
        QL3 function lastIndexOf(value: Number, fromIndex: Number = 2147483647): Number {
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
        private static final function castToThisType(value: *): Vector$double {
            return value;
        }
        private static final native function _every(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _forEach(vector: *, callback: Function, thisObject: *): void;
        private static final native function _some(vector: *, callback: Function, thisObject: *): Boolean;
        private static final native function _sort(vector: *, args: Array): *;

        prototype.push = function (...values): uint {
            var v: Vector$double = Vector$double.castToThisType(this);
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
            var v: Vector$double = Vector$double.castToThisType(this);
            return v.QL3::toString();
        };
        prototype.toLocaleString = function (): String {
            var v: Vector$double = Vector$double.castToThisType(this);
            return v.QL3::toLocaleString();
        };
        prototype.join = function (separator: * = undefined): String {
            var v: Vector$double = Vector$double.castToThisType(this);
            var s: String = separator == undefined ? "," : String(separator);
            return v.QL3::join(s);
        };
        prototype.concat = function (...items): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            return v._concat(items);
        };
        prototype.every = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$double = Vector$double.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$double._every(v, f, t);
        };
        prototype.filter = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._filter(f, t);
        };
        prototype.forEach = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            Vector$double._forEach(v, f, t);
        };
        prototype.indexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$double = Vector$double.castToThisType(this);
            var from: Number = Number(fromIndex);
            var x: Number = value;
            return v.QL3::indexOf(x, from);
        };
        prototype.lastIndexOf = function (value: * = undefined, fromIndex: * = undefined): Number {
            var v: Vector$double = Vector$double.castToThisType(this);
            var from: Number = fromIndex == undefined ? Infinity : Number(fromIndex);
            var x: Number = value;
            return v.QL3::lastIndexOf(x, from);
        };
        prototype.map = function (callback: * = undefined, thisObject: * = undefined): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return v._map(f, t);
        };
        prototype.pop = function (): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            return v.QL3::pop();
        };
        prototype.reverse = function (): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            return v.QL3::reverse();
        };
        prototype.shift = function (): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            return v.QL3::shift();
        };
        prototype.slice = function (start: * = undefined, end: * = undefined): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            var first: Number = start == undefined ? 0 : Number(start);
            var last: Number = end == undefined ? 2147483647 : Number(end);
            return v._slice(first, last);
        };
        prototype.some = function (callback: * = undefined, thisObject: * = undefined): Boolean {
            var v: Vector$double = Vector$double.castToThisType(this);
            var t: Object = thisObject;
            var f: Function = callback;
            return Vector$double._some(v, f, t);
        };
        // A declared result keeps sort and splice out of the lenient
        // argument count of untyped closures: too few arguments raise 1063.
        prototype.sort = function (compare: *): Object {
            var v: Vector$double = Vector$double.castToThisType(this);
            return Vector$double._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): Object {
            var v: Vector$double = Vector$double.castToThisType(this);
            var first: Number = Number(start);
            var count: Number = Number(deleteCount);
            return v._splice(first, count, items);
        };
        prototype.unshift = function (...values): uint {
            var v: Vector$double = Vector$double.castToThisType(this);
            var f: Function = v.QL3::unshift;
            return f.QL3::apply(v, values);
        };
        _dontEnumPrototype(prototype);
    }
    // ---- End of the vector families
}
