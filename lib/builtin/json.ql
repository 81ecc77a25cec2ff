// JSON: parsing and writing JSON text. The natives do the text work; the
// script half checks the arguments, walks parse's reviver, builds the
// property list of a replacer Array and the indentation gap.
package {
    [native(cls="JSONClass", gc="exact", methods="auto")]
    public final class JSON {
        // Read by the native writer, which looks toJSON up in it first.
        private static const ql3ns: Namespace = QL3;

        public function JSON() {}

        private static final native function parseCore(text: String): Object;
        private static final native function stringifySpecializedToString(value: Object, propertyList: Array,
                                                                          replacer: Function, gap: String): String;

        public static final function parse(text: String, reviver: Function = null): Object {
            if (text == null) Error.throwError(SyntaxError, 1132);
            var result: Object = parseCore(text);
            if (reviver === null) return result;
            var holder: Object = new Object();
            holder[""] = result;
            return new Walker(reviver).walk(holder, "");
        }

        public static final function stringify(value: Object, replacer: * = null, space: * = null): String {
            if (replacer !== null && !(replacer is Function) && !(replacer is Array)) {
                Error.throwError(TypeError, 1131);
            }
            if (space !== null && !(space is String) && !(space is Number)) space = null;
            var gap: String = "";
            if (space is String) {
                var s: String = space;
                gap = s.length > 10 ? s.QL3::substring(0, 10) : s;
            } else if (space is Number) {
                var tenSpaces: String = "          ";
                gap = tenSpaces.QL3::substring(0, Math.min(10, Math.floor(space)));
            }
            if (replacer === null) return stringifySpecializedToString(value, null, null, gap);
            if (replacer is Array) {
                return stringifySpecializedToString(value, computePropertyList(replacer), null, gap);
            }
            return stringifySpecializedToString(value, null, replacer, gap);
        }

        // The names a replacer Array selects, each once, in the order they
        // first occur: Strings as they are, Numbers as their text.
        private static final function computePropertyList(r: Array): Array {
            var list: Array = [];
            var added: Object = new Object();
            var n: uint = r.length;
            for (var i: uint = 0; i < n; i++) {
                if (!r.QL3::hasOwnProperty(i)) continue;
                var v: * = r[i];
                var item: * = undefined;
                if (v is String) item = v;
                else if (v is Number) item = String(v);
                if (item !== undefined && !added[item]) {
                    added[item] = true;
                    list[list.length] = item;
                }
            }
            return list;
        }
    }

    // Revives a parsed value depth-first: the children of a value are
    // replaced or deleted before the reviver sees the value itself.
    final class Walker {
        internal var reviver: Function;

        public function Walker(reviver: Function) {
            this.reviver = reviver;
        }

        internal function walk(holder: Object, name: String): * {
            var val: Object = holder[name];
            if (val is Array) {
                var a: Array = val;
                var n: uint = a.length;
                for (var i: uint = 0; i < n; i++) {
                    var item: * = walk(a, String(i));
                    if (item === undefined) delete a[i];
                    else a[i] = item;
                }
            } else if (val != null && !(val is Boolean) && !(val is Number) && !(val is String)) {
                for (var key: * in val) {
                    var k: String = String(key);
                    if (!val.QL3::hasOwnProperty(k)) break;
                    var revived: * = walk(val, k);
                    if (revived === undefined) delete val[k];
                    else val[k] = revived;
                }
            }
            return reviver.QL3::call(holder, name, val);
        }
    }
}
