// The main script of the builtin block: the root classes, the primitive
// classes, Array, the global constants and the package functions of the
// top level. Its initialiser runs first, when the VM builds the builtin
// toplevel (Object and Class are made by hand before it), and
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

        // The argument is consumed by the native construction.
        public function Boolean(value: * = undefined) {}

        QL3 function toString(): String {
            return this ? "true" : "false";
        }
        QL3 function valueOf(): Boolean {
            return this;
        }

        prototype.toString = function (): String {
            if (this === Boolean.prototype) return "false";
            if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.toString");
            return this ? "true" : "false";
        };
        prototype.valueOf = function (): * {
            if (this === Boolean.prototype) return false;
            if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.valueOf");
            return this;
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="NumberClass", instance="double", methods="auto", construct="override")]
    public final class Number {
        public static const length: int = 1;
        public static const NaN: Number = 0 / 0;
        public static const NEGATIVE_INFINITY: Number = -1 / 0;
        public static const POSITIVE_INFINITY: Number = 1 / 0;
        public static const MIN_VALUE: Number = _minValue();
        public static const MAX_VALUE: Number = 1.7976931348623157e308;
        [API("680")] public static const E: Number = 2.718281828459045;
        [API("680")] public static const LN10: Number = 2.302585092994046;
        [API("680")] public static const LN2: Number = 0.6931471805599453;
        [API("680")] public static const LOG10E: Number = 0.4342944819032518;
        [API("680")] public static const LOG2E: Number = 1.4426950408889634;
        [API("680")] public static const PI: Number = 3.141592653589793;
        [API("680")] public static const SQRT1_2: Number = 0.7071067811865476;
        [API("680")] public static const SQRT2: Number = 1.4142135623730951;
        private static const DTOSTR_FIXED: int = 1;
        private static const DTOSTR_PRECISION: int = 2;
        private static const DTOSTR_EXPONENTIAL: int = 3;

        // The argument is consumed by the native construction.
        public function Number(value: * = 0) {}

        [API("680")] public static final native function abs(x: Number): Number;
        [API("680")] public static final native function acos(x: Number): Number;
        [API("680")] public static final native function asin(x: Number): Number;
        [API("680")] public static final native function atan(x: Number): Number;
        [API("680")] public static final native function ceil(x: Number): Number;
        [API("680")] public static final native function cos(x: Number): Number;
        [API("680")] public static final native function exp(x: Number): Number;
        [API("680")] public static final native function floor(x: Number): Number;
        [API("680")] public static final native function log(x: Number): Number;
        [API("680")] public static final native function round(x: Number): Number;
        [API("680")] public static final native function sin(x: Number): Number;
        [API("680")] public static final native function sqrt(x: Number): Number;
        [API("680")] public static final native function tan(x: Number): Number;
        [API("680")] public static final native function atan2(y: Number, x: Number): Number;
        [API("680")] public static final native function pow(x: Number, y: Number): Number;
        [API("680")] public static final native function max(x: Number = NEGATIVE_INFINITY, y: Number = NEGATIVE_INFINITY, ...rest): Number;
        [API("680")] public static final native function min(x: Number = POSITIVE_INFINITY, y: Number = POSITIVE_INFINITY, ...rest): Number;
        [API("680")] public static final native function random(): Number;

        private static final native function _numberToString(value: Number, radix: int): String;
        private static final native function _convert(value: Number, precision: int, mode: int): String;
        private static final native function _minValue(): Number;

        QL3 function toString(radix: * = 10): String {
            return _numberToString(this, radix);
        }
        QL3 function valueOf(): Number {
            return this;
        }
        QL3 function toExponential(p: * = 0): String {
            return _convert(this, p, DTOSTR_EXPONENTIAL);
        }
        // Without a precision, the text of the public toString.
        QL3 function toPrecision(p: * = 0): String {
            if (p == undefined) return this.toString();
            return _convert(this, p, DTOSTR_PRECISION);
        }
        QL3 function toFixed(p: * = 0): String {
            return _convert(this, p, DTOSTR_FIXED);
        }

        // Stored as toString first, then the same function as toLocaleString.
        prototype.toLocaleString = prototype.toString = function (radix: * = 10): String {
            if (this === Number.prototype) return "0";
            if (!(this is Number)) Error.throwError(TypeError, 1004, "Number.prototype.toString");
            return Number._numberToString(Number(this), radix);
        };
        prototype.valueOf = function (): * {
            if (this === Number.prototype) return 0;
            if (!(this is Number)) Error.throwError(TypeError, 1004, "Number.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function (p: * = 0): String {
            return Number._convert(Number(this), p, Number.DTOSTR_EXPONENTIAL);
        };
        prototype.toPrecision = function (p: * = 0): String {
            if (p == undefined) return this.toString();
            return Number._convert(Number(this), p, Number.DTOSTR_PRECISION);
        };
        prototype.toFixed = function (p: * = 0): String {
            return Number._convert(Number(this), p, Number.DTOSTR_FIXED);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="IntClass", instance="int32_t", methods="auto", construct="override")]
    public final class int {
        public static const MIN_VALUE: int = -2147483648;
        public static const MAX_VALUE: int = 2147483647;
        public static const length: int = 1;

        // The argument is consumed by the native construction.
        public function int(value: * = 0) {}

        // The receiver as an exact double, formatted by Number.
        QL3 function toString(radix: * = 10): String {
            var n: Number = this;
            return n.QL3::toString(radix);
        }
        QL3 function valueOf(): int {
            return this;
        }
        QL3 function toExponential(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toExponential(p);
        }
        QL3 function toPrecision(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toPrecision(p);
        }
        QL3 function toFixed(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toFixed(p);
        }

        // Stored as toString first, then the same function as toLocaleString.
        prototype.toLocaleString = prototype.toString = function (radix: * = 10): String {
            if (this === int.prototype) return "0";
            if (!(this is int)) Error.throwError(TypeError, 1004, "int.prototype.toString");
            return Number(this).toString(radix);
        };
        prototype.valueOf = function (): * {
            if (this === int.prototype) return 0;
            if (!(this is int)) Error.throwError(TypeError, 1004, "int.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toExponential(p);
        };
        prototype.toPrecision = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toPrecision(p);
        };
        prototype.toFixed = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toFixed(p);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="UIntClass", instance="uint32_t", methods="auto", construct="override")]
    public final class uint {
        public static const MIN_VALUE: uint = 0;
        public static const MAX_VALUE: uint = 4294967295;
        public static const length: int = 1;

        // The argument is consumed by the native construction.
        public function uint(value: * = 0) {}

        // The receiver as an exact double, formatted by Number.
        QL3 function toString(radix: * = 10): String {
            var n: Number = this;
            return n.QL3::toString(radix);
        }
        QL3 function valueOf(): uint {
            return this;
        }
        QL3 function toExponential(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toExponential(p);
        }
        QL3 function toPrecision(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toPrecision(p);
        }
        QL3 function toFixed(p: * = 0): String {
            var n: Number = this;
            return n.QL3::toFixed(p);
        }

        // Any number passes toString's receiver test, unlike valueOf's.
        prototype.toLocaleString = prototype.toString = function (radix: * = 10): String {
            if (this === uint.prototype) return "0";
            if (!(this is Number)) Error.throwError(TypeError, 1004, "uint.prototype.toString");
            return Number(this).toString(radix);
        };
        prototype.valueOf = function (): * {
            if (this === uint.prototype) return 0;
            if (!(this is uint)) Error.throwError(TypeError, 1004, "uint.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toExponential(p);
        };
        prototype.toPrecision = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toPrecision(p);
        };
        prototype.toFixed = function (p: * = 0): String {
            var n: Number = this;
            return n.QL3::toFixed(p);
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="StringClass", instance="String", methods="auto", construct="override")]
    public final class String {
        public static const length: int = 1;

        // The argument is consumed by the native construction.
        public function String(value: * = "") {}

        [native("BuiltinNatives::stringLength")]
        public native function get length(): int;
        [native("BuiltinNatives::stringPrivateIndexOf")]
        private native function _indexOf(s: String, i: int = 0): int;
        [native("BuiltinNatives::stringIndexOf")]
        QL3 native function indexOf(s: String = "undefined", i: Number = 0): int;
        [native("BuiltinNatives::stringPrivateLastIndexOf")]
        private native function _lastIndexOf(s: String, i: int = 2147483647): int;
        [native("BuiltinNatives::stringLastIndexOf")]
        QL3 native function lastIndexOf(s: String = "undefined", i: Number = 2147483647): int;
        [native("StringClass::charAt")]
        QL3 native function charAt(i: Number = 0): String;
        [native("StringClass::charCodeAt")]
        QL3 native function charCodeAt(i: Number = 0): Number;

        QL3 function concat(...args): String {
            var s: String = this;
            var n: int = args.length;
            for (var i: int = 0; i < n; i++) {
                s = s + args[i];
            }
            return s;
        }

        [native("StringClass::localeCompare")]
        QL3 native function localeCompare(other: * = undefined): int;

        QL3 function match(p: * = undefined): Array {
            return _match(this, p);
        }
        QL3 function replace(p: * = undefined, repl: * = undefined): String {
            return _replace(this, p, repl);
        }
        QL3 function search(p: * = undefined): int {
            return _search(this, p);
        }

        [native("StringClass::_slice")]
        private native function _slice(start: int = 0, end: int = 2147483647): String;
        [native("StringClass::slice")]
        QL3 native function slice(start: Number = 0, end: Number = 2147483647): String;

        // 4294967295 is no limit; null and undefined mean it too.
        QL3 function split(delim: * = undefined, limit: * = 4294967295): Array {
            if (limit == undefined) limit = 4294967295;
            return _split(this, delim, uint(limit));
        }

        [native("StringClass::_substring")]
        private native function _substring(start: int = 0, end: int = 2147483647): String;
        [native("StringClass::substring")]
        QL3 native function substring(start: Number = 0, end: Number = 2147483647): String;
        [native("StringClass::_substr")]
        private native function _substr(start: int = 0, len: int = 2147483647): String;
        [native("StringClass::substr")]
        QL3 native function substr(start: Number = 0, len: Number = 2147483647): String;
        [native("StringClass::toLowerCaseNative")]
        QL3 native function toLowerCase(): String;

        // No locale data is consulted: the same as the plain case mapping.
        QL3 function toLocaleLowerCase(): String {
            return this.QL3::toLowerCase();
        }

        [native("StringClass::toUpperCaseNative")]
        QL3 native function toUpperCase(): String;

        QL3 function toLocaleUpperCase(): String {
            return this.QL3::toUpperCase();
        }
        QL3 function toString(): String {
            return this;
        }
        QL3 function valueOf(): String {
            return this;
        }

        [native("BuiltinNatives::stringFromCharCode")]
        QL3 static final native function fromCharCode(...codes): String;
        private static final native function _match(s: String, p: *): Array;
        private static final native function _replace(s: String, p: *, repl: *): String;
        private static final native function _search(s: String, p: *): int;
        private static final native function _split(s: String, delim: *, limit: uint): Array;

        // A dynamic property of the class object, apart from the native one.
        this.fromCharCode = function (...codes): * {
            var n: int = codes.length;
            if (n == 1) return String.QL3::fromCharCode(codes[0]);
            var s: String = "";
            for (var i: int = 0; i < n; i++) {
                s = s + String.QL3::fromCharCode(codes[i]);
            }
            return s;
        };

        prototype.indexOf = function (s: String = "undefined", i: Number = 0): int {
            return String(this).QL3::indexOf(s, i);
        };
        prototype.lastIndexOf = function (s: String = "undefined", i: Number = 2147483647): int {
            return String(this).QL3::lastIndexOf(s, i);
        };
        prototype.charAt = function (i: Number = 0): String {
            return String(this).QL3::charAt(i);
        };
        prototype.charCodeAt = function (i: Number = 0): Number {
            return String(this).QL3::charCodeAt(i);
        };
        prototype.concat = function (...args): String {
            var s: String = String(this);
            var n: int = args.length;
            for (var i: int = 0; i < n; i++) {
                s = s + args[i];
            }
            return s;
        };
        prototype.localeCompare = function (other: * = undefined): int {
            return String(this).QL3::localeCompare(other);
        };
        prototype.match = function (p: * = undefined): Array {
            return String._match(String(this), p);
        };
        prototype.replace = function (p: * = undefined, repl: * = undefined): String {
            return String._replace(String(this), p, repl);
        };
        prototype.search = function (p: * = undefined): int {
            return String._search(String(this), p);
        };
        prototype.slice = function (start: Number = 0, end: Number = 2147483647): String {
            return String(this).QL3::slice(start, end);
        };
        prototype.split = function (delim: * = undefined, limit: * = 4294967295): Array {
            if (limit == undefined) limit = 4294967295;
            return String._split(String(this), delim, uint(limit));
        };
        prototype.substring = function (start: Number = 0, end: Number = 2147483647): String {
            return String(this).QL3::substring(start, end);
        };
        prototype.substr = function (start: Number = 0, len: Number = 2147483647): String {
            return String(this).QL3::substr(start, len);
        };
        prototype.toLowerCase = prototype.toLocaleLowerCase = function (): String {
            return String(this).QL3::toLowerCase();
        };
        prototype.toUpperCase = prototype.toLocaleUpperCase = function (): String {
            return String(this).QL3::toUpperCase();
        };
        prototype.toString = function (): String {
            if (this === String.prototype) return "";
            if (!(this is String)) Error.throwError(TypeError, 1004, "String.prototype.toString");
            return String(this);
        };
        prototype.valueOf = function (): * {
            if (this === String.prototype) return "";
            if (!(this is String)) Error.throwError(TypeError, 1004, "String.prototype.valueOf");
            return this;
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="ArrayClass", gc="exact", instance="ArrayObject", methods="auto")]
    public dynamic class Array {
        // The option bits of sort and sortOn.
        public static const CASEINSENSITIVE: uint = 1;
        public static const DESCENDING: uint = 2;
        public static const UNIQUESORT: uint = 4;
        public static const RETURNINDEXEDARRAY: uint = 8;
        public static const NUMERIC: uint = 16;
        public static const length: int = 1;

        // One Number is the length (it must be an array index); anything else
        // gives the elements.
        public function Array(...args) {
            var n: uint = args.length;
            if (n == 1 && args[0] is Number) {
                var d: Number = args[0];
                var u: uint = uint(d);
                if (u != d) Error.throwError(RangeError, 1005, d);
                length = u;
            } else {
                length = n;
                for (var i: uint = 0; i < n; i++) {
                    this[i] = args[i];
                }
            }
        }

        [native("BuiltinNatives::arrayLength")]
        public native function get length(): uint;
        [native("BuiltinNatives::setArrayLength")]
        public native function set length(newLength: uint);

        // A length stored from a value that may be no array length.
        private function set_length(value: *, newLength: uint): * {
            if (value is uint) {
                length = value;
            } else if (compatibilityFix(661330)) {
                Error.throwError(RangeError, 2108, value);
            } else {
                length = newLength;
            }
        }

        QL3 function join(sep: * = undefined): String {
            return _join(this, sep);
        }
        [native("BuiltinNatives::arrayPop")]
        QL3 native function pop(): *;
        [native("BuiltinNatives::arrayPush")]
        QL3 native function push(...args): uint;
        QL3 function reverse(): Array {
            return _reverse(this);
        }
        QL3 function concat(...args): Array {
            return _concat(this, args);
        }
        QL3 function shift(): * {
            return _shift(this);
        }
        QL3 function slice(A: * = 0, B: * = 4294967295): Array {
            return _slice(this, Number(A), Number(B));
        }
        [native("BuiltinNatives::arrayUnshift")]
        QL3 native function unshift(...args): uint;
        QL3 function splice(...args): * {
            if (args.length == 0) return undefined;
            return _splice(this, args);
        }
        QL3 function sort(...args): * {
            return _sort(this, args);
        }
        QL3 function sortOn(names: *, options: * = 0, ...ignored): * {
            return _sortOn(this, names, options);
        }
        QL3 function indexOf(searchElement: *, fromIndex: * = 0): int {
            return _indexOf(this, searchElement, int(fromIndex));
        }
        QL3 function lastIndexOf(searchElement: *, fromIndex: * = 2147483647): int {
            return _lastIndexOf(this, searchElement, int(fromIndex));
        }
        QL3 function every(callback: Function, thisObject: * = null): Boolean {
            return _every(this, callback, thisObject);
        }
        QL3 function filter(callback: Function, thisObject: * = null): Array {
            return _filter(this, callback, thisObject);
        }
        QL3 function forEach(callback: Function, thisObject: * = null): void {
            _forEach(this, callback, thisObject);
        }
        QL3 function map(callback: Function, thisObject: * = null): Array {
            return _map(this, callback, thisObject);
        }
        QL3 function some(callback: Function, thisObject: * = null): Boolean {
            return _some(this, callback, thisObject);
        }

        // Joins any array-like o through its length and indexed properties;
        // null and undefined elements give nothing but keep their separators.
        private static final function _join(o: *, sep: *): String {
            var s: String = sep === undefined ? "," : String(sep);
            var n: uint = uint(o.length);
            var out: String = "";
            for (var i: uint = 0; i < n; i++) {
                var x: * = o[i];
                if (x != null) out = out + x;
                if (i + 1 < n) out = out + s;
            }
            return out;
        }
        private static final native function _pop(o: *): *;
        private static final native function _reverse(o: *): *;
        private static final native function _concat(o: *, args: Array): Array;
        private static final native function _shift(o: *): *;
        private static final native function _slice(o: *, A: Number, B: Number): Array;
        private static final native function _unshift(o: *, args: Array): uint;
        private static final native function _splice(o: *, args: Array): Array;
        private static final native function _sort(o: *, args: Array): *;
        private static final native function _sortOn(o: *, names: *, options: *): *;
        private static final native function _indexOf(o: *, searchElement: *, fromIndex: int): int;
        private static final native function _lastIndexOf(o: *, searchElement: *, fromIndex: int = 0): int;
        private static final native function _every(o: *, callback: Function, thisObject: *): Boolean;
        private static final native function _filter(o: *, callback: Function, thisObject: *): Array;
        private static final native function _forEach(o: *, callback: Function, thisObject: *): void;
        private static final native function _map(o: *, callback: Function, thisObject: *): Array;
        private static final native function _some(o: *, callback: Function, thisObject: *): Boolean;

        prototype.join = function (sep: * = undefined): String {
            return Array._join(this, sep);
        };
        prototype.pop = function (): * {
            return Array._pop(this);
        };
        prototype.toString = function (): String {
            var a: Array = this;
            return Array._join(a, ",");
        };
        prototype.toLocaleString = function (): String {
            var a: Array = this;
            var n: uint = a.length;
            var out: String = "";
            for (var i: uint = 0; i < n; i++) {
                var x: * = a[i];
                if (x != null) out = out + x.toLocaleString();
                if (i + 1 < n) out = out + ",";
            }
            return out;
        };
        // Generic: any object with a length takes the values after it (its
        // new length, a Number, may pass 2^32 - 1). An Array takes them as
        // its own push does (past index 2^32 - 2 the length stays, the
        // value going to the plain property 4294967295).
        prototype.push = function (...args): Number {
            if (this is Array) {
                var a: Array = this;
                var pushed: uint = a.length;
                for (var k: uint = 0; k < args.length; k++) pushed = a.QL3::push(args[k]);
                return pushed;
            }
            var n: Number = uint(this.length);
            var c: uint = args.length;
            for (var i: uint = 0; i < c; i++) {
                this[n] = args[i];
                n++;
            }
            this.length = n;
            return n;
        };
        prototype.reverse = function (): * {
            return Array._reverse(this);
        };
        prototype.concat = function (...args): Array {
            return Array._concat(this, args);
        };
        prototype.shift = function (): * {
            return Array._shift(this);
        };
        prototype.slice = function (A: * = 0, B: * = 4294967295): Array {
            return Array._slice(this, Number(A), Number(B));
        };
        // On other objects the count and the new length stay unsigned: a
        // length of 2^31 or more is no negative number.
        prototype.unshift = function (...args): uint {
            if (this is Array) return Array._unshift(this, args);
            var len: uint = uint(this.length);
            var c: uint = args.length;
            var k: Number = len;
            while (k > 0) {
                k--;
                if (k in this) {
                    this[k + c] = this[k];
                } else {
                    delete this[k + c];
                }
            }
            for (var i: uint = 0; i < c; i++) {
                this[i] = args[i];
            }
            var newLength: Number = len + c;
            this.length = newLength;
            return newLength;
        };
        prototype.splice = function (...args): * {
            if (args.length == 0) return undefined;
            return Array._splice(this, args);
        };
        prototype.sort = function (...args): * {
            return Array._sort(this, args);
        };
        prototype.sortOn = function (names: * = undefined, options: * = 0, ...ignored): * {
            return Array._sortOn(this, names, options);
        };
        prototype.indexOf = function (searchElement: * = undefined, fromIndex: * = 0): int {
            return Array._indexOf(this, searchElement, int(fromIndex));
        };
        prototype.lastIndexOf = function (searchElement: * = undefined, fromIndex: * = 2147483647): int {
            return Array._lastIndexOf(this, searchElement, int(fromIndex));
        };
        prototype.every = function (callback: Function, thisObject: * = null): Boolean {
            return Array._every(this, callback, thisObject);
        };
        prototype.filter = function (callback: Function, thisObject: * = null): Array {
            return Array._filter(this, callback, thisObject);
        };
        prototype.forEach = function (callback: Function, thisObject: * = null): void {
            Array._forEach(this, callback, thisObject);
        };
        prototype.map = function (callback: Function, thisObject: * = null): Array {
            return Array._map(this, callback, thisObject);
        };
        prototype.some = function (callback: Function, thisObject: * = null): Boolean {
            return Array._some(this, callback, thisObject);
        };
        _dontEnumPrototype(prototype);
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

package qvmplus {
    // The templates of the type description, copied by the functions that
    // use them and never changed; built by the first description, so that
    // a program that asks for none never sets up the XML classes.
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

    // The description object of a value's type (null when it has none).
    [native("DescribeTypeClass::describeTypeJSON")]
    internal native function describeTypeJSON(o: *, flags: uint): Object;

    // One parameter element per entry, numbered from 1.
    internal function describeParams(x: XML, parameters: Object): void {
        for (var i in parameters) {
            var p: * = parameters[i];
            var e: XML = parameterXml.QL3::copy();
            e.@index = i + 1;
            e.@type = p.type;
            e.@optional = p.optional;
            var list: XMLList = x.*;
            list[list.QL3::length()] = e;
        }
    }

    internal function describeMetadata(x: XML, metadata: Array): void {
        for each (var d: * in metadata) {
            var m: XML = metadataXml.QL3::copy();
            m.@name = d.name;
            for each (var a: * in d.value) {
                var g: XML = argXml.QL3::copy();
                g.@key = a.key;
                g.@value = a.value;
                m.QL3::appendChild(g);
            }
            var list: XMLList = x.*;
            list[list.QL3::length()] = m;
        }
    }

    // The namespace URI and the metadata every member may carry.
    internal function finish(e: XML, item: Object): void {
        if (item.uri !== null) e.@uri = item.uri;
        if (item.metadata !== null) describeMetadata(e, item.metadata);
    }

    internal function describeTraits(x: XML, o: Object): void {
        var list: XMLList = x.*;
        var e: XML;
        for each (var b: * in o.bases) {
            e = extendsXml.QL3::copy();
            e.@type = String(b);
            list[list.QL3::length()] = e;
        }
        for each (var n: * in o.interfaces) {
            e = implementsXml.QL3::copy();
            e.@type = String(n);
            list[list.QL3::length()] = e;
        }
        if (o.constructor !== null) {
            e = constructorXml.QL3::copy();
            describeParams(e, o.constructor);
            list[list.QL3::length()] = e;
        }
        for each (var v: * in o.variables) {
            e = v.access == "readonly" ? constantXml.QL3::copy() : variableXml.QL3::copy();
            e.@name = v.name;
            e.@type = v.type;
            finish(e, v);
            list[list.QL3::length()] = e;
        }
        for each (var a: * in o.accessors) {
            e = accessorXml.QL3::copy();
            e.@name = a.name;
            e.@access = a.access;
            e.@type = a.type;
            e.@declaredBy = a.declaredBy;
            finish(e, a);
            list[list.QL3::length()] = e;
        }
        for each (var m: * in o.methods) {
            e = methodXml.QL3::copy();
            e.@name = m.name;
            e.@declaredBy = m.declaredBy;
            e.@returnType = m.returnType;
            describeParams(e, m.parameters);
            finish(e, m);
            list[list.QL3::length()] = e;
        }
        describeMetadata(x, o.metadata);
    }

    // The type of value as an element tree: its traits, and for a class a
    // factory child describing its instances.
    internal function makeTemplates(): void {
        extendsXml = new XML("<extendsClass/>");
        implementsXml = new XML("<implementsInterface/>");
        constructorXml = new XML("<constructor/>");
        constantXml = new XML("<constant/>");
        variableXml = new XML("<variable/>");
        accessorXml = new XML("<accessor/>");
        methodXml = new XML("<method/>");
        parameterXml = new XML("<parameter/>");
        metadataXml = new XML("<metadata/>");
        argXml = new XML("<arg/>");
        typeXml = new XML("<type/>");
        factoryXml = new XML("<factory/>");
    }

    public function describeType(value: *, flags: uint): XML {
        if (factoryXml === null) makeTemplates();
        var o: Object = describeTypeJSON(value, flags);
        var x: XML = typeXml.QL3::copy();
        x.@name = o.name;
        if (o.traits.bases.length) x.@base = o.traits.bases[0];
        x.@isDynamic = o.isDynamic;
        x.@isFinal = o.isFinal;
        x.@isStatic = o.isStatic;
        describeTraits(x, o.traits);
        o = describeTypeJSON(value, flags | USE_ITRAITS);
        if (o !== null) {
            var f: XML = factoryXml.QL3::copy();
            f.@type = o.name;
            describeTraits(f, o.traits);
            x.QL3::appendChild(f);
        }
        return x;
    }

    [native("DescribeTypeClass::getQualifiedClassName")]
    public native function getQualifiedClassName(value: *): String;
    [native("DescribeTypeClass::getQualifiedSuperclassName")]
    public native function getQualifiedSuperclassName(value: *): String;
}

// Once every class of this script exists: the functions of Object's prototype.
Object._init();
