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
        [API("680")] public static final native function max(x: Number = -Infinity, y: Number = -Infinity, ...rest): Number;
        [API("680")] public static final native function min(x: Number = Infinity, y: Number = Infinity, ...rest): Number;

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
    public final dynamic class Vector {
    }

    internal final dynamic class Vector$object {
        public function Vector$object(length: uint = 0, fixed: Boolean = false) {}
    }

    internal final dynamic class Vector$int {
        public function Vector$int(length: uint = 0, fixed: Boolean = false) {}
    }

    internal final dynamic class Vector$uint {
        public function Vector$uint(length: uint = 0, fixed: Boolean = false) {}
    }

    internal final dynamic class Vector$double {
        public function Vector$double(length: uint = 0, fixed: Boolean = false) {}
    }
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
