package vantel.net {
    import vantel.utils.escapeMultiByte;
    import vantel.utils.unescapeMultiByte;

    // Name/value pairs of a query string or form body, held as the object's
    // own dynamic properties. A name decoded more than once holds an Array
    // of its values.
    public dynamic class URLVariables {
        private static const kDecodeError: uint = 2101;

        public function URLVariables(source: String = null) {
            super();
            if (source != null)
                decode(source);
        }

        // Adds the pairs of source; every piece between "&" must hold "=".
        public function decode(source: String): void {
            var pieces: Array = source.split("&");
            for (var i: int = 0; i < pieces.length; i++) {
                var piece: String = pieces[i];
                var at: int = piece.indexOf("=");
                if (at == -1)
                    Error.throwError(Error, kDecodeError);
                var name: String = _unescape(piece.substr(0, at));
                var value: String = _unescape(piece.substr(at + 1));
                var current: * = this[name];
                if (current == undefined) {
                    this[name] = value;
                } else {
                    if (!(current is Array)) {
                        current = [current];
                        this[name] = current;
                    }
                    current.push(value);
                }
            }
        }

        public function toString(): String {
            var result: String = "";
            var first: Boolean = true;
            for (var name: String in this) {
                var encoded: String = escapeMultiByte(name);
                var value: * = this[name];
                if (value is Array) {
                    var list: Array = value;
                    for (var i: int = 0; i < list.length; i++) {
                        if (!first)
                            result += "&";
                        result += encoded + "=" + escapeMultiByte(String(list[i]));
                        first = false;
                    }
                } else {
                    if (!first)
                        result += "&";
                    result += encoded + "=" + escapeMultiByte(String(value));
                    first = false;
                }
            }
            return result;
        }

        // "+" is a space; the rest is percent-decoded as UTF-8.
        private function _unescape(text: String): String {
            return unescapeMultiByte(text.replace(new RegExp("\\+", "g"), " "));
        }
    }
}
