// Core classes in the style of the builtin block: native bindings given by
// metadata, API versions, the QL3 namespace, prototype functions made in the
// class initialiser, and package-level natives.
package {
    public namespace QL3 = "http://nimbra.invalid/ql3";

    [native(cls="ObjectClass", gc="exact", instance="ScriptObject", methods="auto", construct="override")]
    public dynamic class Object {
        [API("694")]
        public function Object() {}

        native static function _setPropertyIsEnumerable(o: *, V: String, enumerable: Boolean): void;
        native static function _hasOwnProperty(o: *, V: String): Boolean;
        private static native function _toString(o: *): String;

        internal static function _dontEnumPrototype(proto: Object): void {
            for (var name: String in proto) {
                _setPropertyIsEnumerable(proto, name, false);
            }
        }

        QL3 function hasOwnProperty(V: * = undefined): Boolean {
            return _hasOwnProperty(this, V);
        }

        prototype.hasOwnProperty = function (V: * = undefined): Boolean {
            return this.QL3::hasOwnProperty(V);
        };
        prototype.toString = prototype.toLocaleString = function (): String {
            return _toString(this);
        };
        prototype.valueOf = function () { return this };
        _dontEnumPrototype(prototype);
    }

    [native(cls="BooleanClass", instance="bool", methods="auto", construct="override")]
    public final class Boolean {
        public function Boolean(value: * = void 0) {}

        prototype.toString = function (): String {
            if (this === prototype) return "false";
            if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.toString");
            return this ? "true" : "false";
        };
        prototype.valueOf = function () {
            if (this === prototype) return false;
            if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.valueOf");
            return this;
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="NumberClass", instance="double", methods="auto", construct="override")]
    public final class Number {
        public static const NaN: Number = 0 / 0;
        public static const NEGATIVE_INFINITY: Number = -1 / 0;
        public static const POSITIVE_INFINITY: Number = 1 / 0;
        public static const MIN_VALUE: Number = 4.9e-324;
        public static const MAX_VALUE: Number = 1.7976931348623157e+308;
        [API("680")] public static const E: Number = 2.718281828459045;

        private static native function _convert(n: Number, precision: int, mode: int): String;

        QL3 function toFixed(p: * = 0): String { return _convert(Number(this), int(p), 1); }
    }

    [native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
    public dynamic class Array {
        public static const CASEINSENSITIVE: uint = 1;
        public static const DESCENDING: uint = 2;
        public static const UNIQUESORT: uint = 4;
        public static const RETURNINDEXEDARRAY: uint = 8;
        public static const NUMERIC: uint = 16;

        public native function get length(): uint;
        public native function set length(newLength: uint);

        public function Array(...args) {
            var n: uint = args.length;
            if (n == 1 && args[0] is Number) {
                var dlen: Number = args[0];
                var ulen: uint = dlen;
                if (ulen != dlen) Error.throwError(RangeError, 1005, dlen);
                length = ulen;
            } else {
                for (var i: uint = 0; i < n; i++) this[i] = args[i];
            }
        }

        QL3 function join(sep: * = void 0): String { return _join(this, sep); }
        private static native function _join(o: *, sep: *): String;

        QL3 function indexOf(searchElement: *, fromIndex: * = 0): int {
            var len: uint = this.length;
            for (var i: int = int(fromIndex) < 0 ? Math.max(len + int(fromIndex), 0) : int(fromIndex); i < len; ++i) {
                if (this[i] === searchElement) return i;
            }
            return -1;
        }
    }

    [native("Toplevel::isNaN")]
    public native function isNaN(n: Number = void 0): Boolean;
    public native function parseInt(s: String = "NaN", radix: int = 0): Number;

    public const NaN: Number = 0 / 0;
    public const Infinity: Number = 1 / 0;
    public const undefined = void 0;
}

package __QL3__.vec {
    [native(cls="VectorClass", instance="ObjectVectorObject", gc="exact", methods="auto", construct="override")]
    public dynamic final class Vector {
    }

    [native(cls="IntVectorClass", instance="IntVectorObject", construct="override")]
    internal final dynamic class Vector$int {
        public function Vector$int(length: uint = 0, fixed: Boolean = false) {}
        public native function get fixed(): Boolean;
        public native function set fixed(f: Boolean): void;
        QL3 function push(...items): uint {
            for (var i: uint = 0, n: uint = items.length; i < n; i++) this[this.length] = items[i];
            return this.length;
        }
    }
}

package qvmplus {
    public const HIDE_NSURI_METHODS: uint = 0x0001;
    public const INCLUDE_BASES: uint = 0x0002;
    public const USE_ITRAITS: uint = 0x0200;
    public const HIDE_OBJECT: uint = 0x0400;
    public const VANTEL10_FLAGS: uint = HIDE_NSURI_METHODS | INCLUDE_BASES | HIDE_OBJECT;

    internal native function describeTypeJSON(o: *, flags: uint): Object;

    public function describeType(value: *, flags: uint): XML {
        var o: Object = describeTypeJSON(value, flags);
        var x: XML = typeXml.copy();
        x.@name = o.name;
        if (o.traits.bases.length) x.@base = o.traits.bases[0];
        x.@isDynamic = o.isDynamic.toString();
        finish(x, o);
        return x;
    }

    internal function finish(e: XML, item: Object): void {
        if (item.uri !== null) e.@uri = item.uri;
        if (item.metadata !== null) describeMetadata(e, item.metadata as Array);
    }

    internal function describeMetadata(x: XML, metadata: Array): void {
        for each (var md in metadata) {
            var m: XML = metadataXml.copy();
            m.@name = md.name;
            for each (var i in md.value) {
                var a: XML = argXml.copy();
                a.@key = i.key;
                a.@value = i.value;
                m.appendChild(a);
            }
            x.appendChild(m);
        }
    }

    internal const typeXml: XML = new XML("<type/>");
    internal const metadataXml: XML = <metadata/>;
    internal const argXml: XML = <arg/>;
}
