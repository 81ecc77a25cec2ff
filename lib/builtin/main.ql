// The main script of the builtin block: the root classes, the primitive
// classes, Array and the vector classes, the global constants and the package
// functions of the top level. Its initialiser runs first, when the VM builds
// the builtin toplevel (Object and Class are made by hand before it), and
// creates these classes in order.
package {
    public namespace QL3 = "http://nimbra.invalid/2026/ql3";

    [native(cls="ObjectClass", gc="exact", instance="ScriptObject", methods="auto", construct="override")]
    public dynamic class Object {
        public static const length: int = 1;

        // Any value is a receiver here: the Atom is checked, nothing else.
        public function Object() {}

        QL3 function isPrototypeOf(V: * = undefined): Boolean {
            return _isPrototypeOf(this, V);
        }
        QL3 function hasOwnProperty(V: * = undefined): Boolean {
            return _hasOwnProperty(this, V);
        }
        QL3 function propertyIsEnumerable(V: * = undefined): Boolean {
            return _propertyIsEnumerable(this, V);
        }

        private static final native function _hasOwnProperty(o: *, name: String): Boolean;
        private static final native function _propertyIsEnumerable(o: *, name: String): Boolean;
        protected static final native function _setPropertyIsEnumerable(o: *, name: String, flag: Boolean): void;
        private static final native function _isPrototypeOf(o: *, V: *): Boolean;
        private static final native function _toString(o: *): String;

        // Makes every property of proto that is enumerable now not enumerable.
        protected static final function _dontEnumPrototype(proto: Object): void {
            for (var name: String in proto) {
                _setPropertyIsEnumerable(proto, name, false);
            }
        }

        internal static final function init(): * {}

        // The functions of Object's prototype, installed once by the main script.
        [API("694")]
        public static final function _init(): * {
            prototype.hasOwnProperty = function (V: * = undefined): Boolean {
                return this.QL3::hasOwnProperty(V);
            };
            prototype.propertyIsEnumerable = function (V: * = undefined): * {
                return this.QL3::propertyIsEnumerable(V);
            };
            prototype.setPropertyIsEnumerable = function (name: String, flag: Boolean): void {
                _setPropertyIsEnumerable(this, name, flag);
            };
            prototype.isPrototypeOf = function (V: * = undefined): Boolean {
                return this.QL3::isPrototypeOf(V);
            };
            // Stored as toLocaleString first, then the same function as toString.
            prototype.toString = prototype.toLocaleString = function (): String {
                return _toString(this);
            };
            prototype.valueOf = function (): * {
                return this;
            };
            _dontEnumPrototype(prototype);
        }
    }

    [native(cls="ClassClass", gc="exact", instance="ClassClosure", methods="auto", construct="instance")]
    public dynamic class Class {
        public static const length: int = 1;

        public function Class() {}

        [native("BuiltinNatives::classPrototype")]
        public final native function get prototype(): *;
    }

    [native(cls="FunctionClass", gc="exact", instance="FunctionObject", methods="auto", construct="instance")]
    public dynamic class Function {
        public static const length: int = 1;

        public function Function() {}

        [native("BuiltinNatives::functionPrototype")]
        public native function get prototype(): *;
        [native("BuiltinNatives::setFunctionPrototype")]
        public native function set prototype(p: *);
        [native("BuiltinNatives::functionLength")]
        public native function get length(): int;
        [native("BuiltinNatives::functionCall")]
        QL3 native function call(thisArg: * = undefined, ...args): *;
        [native("BuiltinNatives::functionApply")]
        QL3 native function apply(thisArg: * = undefined, argArray: * = undefined): *;

        // A new function that does nothing, for the native side.
        [cppcall]
        [API("694")]
        public static final function createEmptyFunction(): Function {
            return function (): * {};
        }

        // Stored as toString first, then the same function as toLocaleString.
        prototype.toLocaleString = prototype.toString = function (): String {
            return "function Function() {}";
        };
        prototype.call = function (thisArg: * = undefined, ...args): * {
            var f: Function = this;
            return f.QL3::apply(thisArg, args);
        };
        prototype.apply = function (thisArg: * = undefined, argArray: * = undefined): * {
            var f: Function = this;
            return f.QL3::apply(thisArg, argArray);
        };
        _dontEnumPrototype(prototype);
    }
}

// Bound methods; no script outside this block can name the class.
[native(cls="MethodClosureClass", gc="exact", instance="MethodClosure", methods="auto", construct="instance")]
private final class MethodClosure extends Function {
    public function MethodClosure() {}

    // A bound method has no prototype, and it cannot be given one.
    override public function get prototype(): * {
        return null;
    }
    override public function set prototype(p: *) {
        Error.throwError(ReferenceError, 1074, "prototype", "MethodClosure");
    }
}

package {
    [native(cls="NamespaceClass", gc="exact", instance="Namespace", methods="auto", construct="override")]
    public final class Namespace {
        public static const length: * = 2;

        // The arguments are consumed by the native construction.
        public function Namespace(prefix: * = undefined, uri: * = undefined) {}

        [native("BuiltinNatives::namespacePrefix")]
        public native function get prefix(): *;
        [native("BuiltinNatives::namespaceUri")]
        public native function get uri(): String;

        QL3 function valueOf(): String {
            return uri;
        }
        QL3 function toString(): String {
            return uri;
        }

        prototype.valueOf = function (): String {
            if (this === prototype) return "";
            var n: Namespace = this;
            return n.uri;
        };
        prototype.toString = function (): String {
            if (this === prototype) return "";
            var n: Namespace = this;
            return n.QL3::toString();
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="BooleanClass", instance="bool", methods="auto", construct="override")]
    public final class Boolean {
        public static const length: int = 1;

        public function Boolean(value: * = undefined) {}
    }

    [native(cls="NumberClass", instance="double", methods="auto", construct="override")]
    public final class Number {
        public static const length: int = 1;

        public function Number(value: * = 0) {}
    }

    [native(cls="IntClass", instance="int32_t", methods="auto", construct="override")]
    public final class int {
        public static const length: int = 1;

        public function int(value: * = 0) {}
    }

    [native(cls="UIntClass", instance="uint32_t", methods="auto", construct="override")]
    public final class uint {
        public static const length: int = 1;

        public function uint(value: * = 0) {}
    }

    [native(cls="StringClass", instance="String", methods="auto", construct="override")]
    public final class String {
        public static const length: int = 1;

        public function String(value: * = "") {}
    }

    [native(cls="ArrayClass", gc="exact", instance="ArrayObject", methods="auto")]
    public dynamic class Array {
        public static const length: int = 1;

        public function Array(...args) {}
    }

    public const NaN: Number = 0 / 0;
    public const Infinity: Number = 1 / 0;
    public const undefined = void 0;

    // Sets the compatibility switch n of the running code's version.
    [API("694")]
    [native("Toplevel::compatibilityFix")]
    public native function compatibilityFix(n: int): Boolean;
    [native("Toplevel::decodeURI")]
    public native function decodeURI(uri: String = "undefined"): String;
    [native("Toplevel::decodeURIComponent")]
    public native function decodeURIComponent(uri: String = "undefined"): String;
    [native("Toplevel::encodeURI")]
    public native function encodeURI(uri: String = "undefined"): String;
    [native("Toplevel::encodeURIComponent")]
    public native function encodeURIComponent(uri: String = "undefined"): String;
    [native("Toplevel::isNaN")]
    public native function isNaN(n: Number = undefined): Boolean;
    [native("Toplevel::isFinite")]
    public native function isFinite(n: Number = undefined): Boolean;
    [native("Toplevel::parseInt")]
    public native function parseInt(s: String = "NaN", radix: int = 0): Number;
    [native("Toplevel::parseFloat")]
    public native function parseFloat(s: String = "NaN"): Number;
    [native("Toplevel::escape")]
    public native function escape(s: String = "undefined"): String;
    [native("Toplevel::unescape")]
    public native function unescape(s: String = "undefined"): String;
    [native("Toplevel::isXMLName")]
    public native function isXMLName(str: * = undefined): Boolean;
}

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
        prototype.sort = function (compare: *): * {
            var v: Vector$object = Vector$object.castToThisType(this);
            return Vector$object._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): * {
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
        prototype.sort = function (compare: *): * {
            var v: Vector$int = Vector$int.castToThisType(this);
            return Vector$int._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): * {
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
        prototype.sort = function (compare: *): * {
            var v: Vector$uint = Vector$uint.castToThisType(this);
            return Vector$uint._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): * {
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
        prototype.sort = function (compare: *): * {
            var v: Vector$double = Vector$double.castToThisType(this);
            return Vector$double._sort(v, [compare]);
        };
        prototype.splice = function (start: *, deleteCount: *, ...items): * {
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

package qvmplus {
    // The templates of the type description, copied by the functions that
    // use them; they are built once XML can be constructed.
    internal var extendsXml: XML;
    internal var implementsXml: XML;
    internal var constructorXml: XML;
    internal var constantXml: XML;
    internal var variableXml: XML;
    internal var accessorXml: XML;
    internal var methodXml: XML;
    internal var parameterXml: XML;
    internal var metadataXml: XML;
    internal var argXml: XML;
    internal var typeXml: XML;
    internal var factoryXml: XML;

    public const HIDE_NSURI_METHODS: uint = 1;
    public const INCLUDE_BASES: uint = 2;
    public const INCLUDE_INTERFACES: uint = 4;
    public const INCLUDE_VARIABLES: uint = 8;
    public const INCLUDE_ACCESSORS: uint = 16;
    public const INCLUDE_METHODS: uint = 32;
    public const INCLUDE_METADATA: uint = 64;
    public const INCLUDE_CONSTRUCTOR: uint = 128;
    public const INCLUDE_TRAITS: uint = 256;
    public const USE_ITRAITS: uint = 512;
    public const HIDE_OBJECT: uint = 1024;
    public const VANTEL10_FLAGS: uint = INCLUDE_BASES | INCLUDE_INTERFACES | INCLUDE_VARIABLES |
        INCLUDE_ACCESSORS | INCLUDE_METHODS | INCLUDE_METADATA | INCLUDE_CONSTRUCTOR | INCLUDE_TRAITS |
        HIDE_NSURI_METHODS | HIDE_OBJECT;
}

// Once every class of this script exists: the functions of Object's prototype.
Object._init();
