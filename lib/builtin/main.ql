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
