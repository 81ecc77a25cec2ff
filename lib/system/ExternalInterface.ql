package vantel.external {
    import vantel.system.Capabilities;
    import vantel.utils.getDefinitionByName;

    // Calls between content and the page that hosts the player (its script
    // engine). Values cross as text: value XML (requests, replies and
    // values) and the page's own script source form. The device has no
    // such page: the interface is not available there, so calling out or
    // offering a callback raises 2067 before anything else happens. No
    // instance can be made.
    [native(cls="ExternalInterfaceClass", methods="auto")]
    public final class ExternalInterface {
        public static var marshallExceptions: Boolean = false;

        public static native function get available(): Boolean;
        public static native function get activeX(): Boolean;
        public static native function get objectID(): String;

        private static native function _initJS(): void;
        private static native function _getPropNames(obj: Object): Array;
        private static native function _addCallback(functionName: String, closure: Function,
                                                    hasNullCallback: Boolean): void;
        private static native function _evalJS(expression: String): String;
        private static native function _callOut(request: String): String;

        // A name the page can call: a dotted path of identifiers. Anything
        // else would change what the call expression or the request does.
        private static const FUNCTION_NAME: RegExp = /^[A-Za-z_$][A-Za-z0-9_$]*(\.[A-Za-z_$][A-Za-z0-9_$]*)*$/;
        private static const IDENTIFIER: RegExp = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

        public static function addCallback(functionName: String, closure: Function): void {
            if (!available) Error.throwError(Error, 2067);
            _initJS();
            var hasNullCallback: Boolean = closure == null;
            var wrapperClosure: Function = function (request: String, args: Array): String {
                return _callIn(closure, request, args);
            };
            _addCallback(functionName, wrapperClosure, hasNullCallback);
        }

        public static function call(functionName: String, ...args): * {
            if (!available) Error.throwError(Error, 2067);
            if (functionName == null || !FUNCTION_NAME.test(functionName)) return null;
            var text: String = "try { ";
            _initJS();
            var id: String = null;
            if (activeX) id = objectID;
            var withId: Boolean = id != null && id.length > 0;
            if (withId) text += "document.getElementById(" + _toJS(id) + ").SetReturnValue(";
            text += "__vantel__toXML(" + functionName + "(";
            for (var i: int = 0; i < args.length; i++) {
                if (i > 0) text += ",";
                text += _toJS(args[i]);
            }
            text += ")) ";
            if (withId) text += ")";
            text += "; } catch (e) { ";
            if (withId) {
                text += "document.getElementById(" + _toJS(id) + ")";
                text += marshallExceptions ? ".SetReturnValue(\"<exception>\" + e + \"</exception>\");"
                                           : ".SetReturnValue(\"<undefined/>\");";
            } else {
                text += marshallExceptions ? "\"<exception>\" + e + \"</exception>\";" : "\"<undefined/>\";";
            }
            text += " }";
            var reply: String = _evalJS(text);
            if (reply == null) {
                reply = _callOut("<invoke name=\"" + _escapeXML(functionName) + "\" returntype=\"xml\">" +
                                 _argumentsToXML(args) + "</invoke>");
            }
            if (reply == null) return null;
            var oldIgnoreWhitespace: Boolean = XML.ignoreWhitespace;
            var fields: Array = Capabilities.version.split(/[ ,]/);
            if (Number(fields[1]) > 9) XML.ignoreWhitespace = false;
            var parsed: XML = new XML(reply);
            XML.ignoreWhitespace = oldIgnoreWhitespace;
            return _toQL(parsed);
        }

        // The page's way in: an XML request (args null) or a direct call
        // with the page's own argument array.
        private static function _callIn(closure: Function, request: String, args: Array): String {
            var result: * = undefined;
            if (args == null) {
                var oldIgnoreWhitespace: Boolean = XML.ignoreWhitespace;
                XML.ignoreWhitespace = false;
                var xml: XML = new XML(request);
                XML.ignoreWhitespace = oldIgnoreWhitespace;
                try {
                    result = closure.apply(null, _argumentsToAS(xml.arguments));
                } catch (e: Error) {
                    if (!marshallExceptions) throw e;
                    result = e;
                }
                if (xml.@returntype == "javascript") return _toJS(result);
                return _toXML(result);
            }
            try {
                result = closure.apply(null, args);
            } catch (e: Error) {
                if (!marshallExceptions) throw e;
                result = e;
            }
            return _toJS(result);
        }

        // ---- Value XML

        private static function _arrayToXML(obj: Array): String {
            var s: String = "<array>";
            for (var i: int = 0; i < obj.length; i++)
                s += "<property id=\"" + i + "\">" + _toXML(obj[i]) + "</property>";
            return s + "</array>";
        }

        private static function _argumentsToXML(obj: Array): String {
            var s: String = "<arguments>";
            for (var i: int = 0; i < obj.length; i++) s += _toXML(obj[i]);
            return s + "</arguments>";
        }

        private static function _objectToXML(obj: *): String {
            var s: String = "<object>";
            for (var prop: String in obj)
                s += "<property id=\"" + _escapeXML(prop) + "\">" + _toXML(obj[prop]) + "</property>";
            return s + "</object>";
        }

        private static function _escapeXML(s: String): String {
            return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                .replace(/"/g, "&quot;").replace(/'/g, "&apos;");
        }

        private static function _toXML(value: *): String {
            var type: String = typeof value;
            if (type == "string") return "<string>" + _escapeXML(value) + "</string>";
            if (type == "undefined") return "<undefined/>";
            if (type == "number") return "<number>" + value + "</number>";
            if (value == null) return "<null/>";
            if (type == "boolean") return value ? "<true/>" : "<false/>";
            // Anything else with its own length (a function, a vector) fails
            // the coercion with 1034.
            if (value.hasOwnProperty("length")) return _arrayToXML(value);
            if (value is Date) return "<date>" + value.time + "</date>";
            if (value is Error && marshallExceptions)
                return "<exception>" + _escapeXML(String(value)) + "</exception>";
            if (type == "object") return _objectToXML(value);
            return "<null/>";
        }

        private static function _objectToAS(obj: Object): * {
            var result: Object = {};
            for each (var prop: XML in obj.property) result[prop.@id] = _toQL(prop.children());
            return result;
        }

        private static function _arrayToAS(obj: Object): * {
            var result: Array = [];
            for each (var prop: XML in obj.children()) result[prop.@id] = _toQL(prop.children());
            return result;
        }

        private static function _toQL(obj: Object): * {
            var qname: * = obj.name();
            if (qname == null) return undefined; // a text node
            var name: String = String(qname);
            if (name == "number") return Number(obj.children());
            if (name == "string") return String(obj.children());
            if (name == "false") return false;
            if (name == "true") return true;
            if (name == "null") return null;
            if (name == "undefined") return undefined;
            if (name == "date") return new Date(Number(obj.children()));
            if (name == "object") return _objectToAS(obj);
            if (name == "array") return _arrayToAS(obj);
            if (name == "class") return getDefinitionByName(String(obj.children()));
            if (name == "exception" && marshallExceptions) throw new Error(String(obj.children()));
            return undefined;
        }

        private static function _argumentsToAS(obj: *): Array {
            var result: Array = [];
            for each (var child: XML in obj.children()) result.push(_toQL(child));
            return result;
        }

        // ---- The page's script source form

        private static function _arrayToJS(value: Array): String {
            var s: String = "[";
            for (var i: int = 0; i < value.length; i++) {
                if (i > 0) s += ",";
                s += _toJS(value[i]);
            }
            return s + "]";
        }

        private static function _objectToJS(value: *): String {
            var s: String = "({";
            var names: Array = _getPropNames(value);
            for (var i: int = 0; i < names.length; i++) {
                if (i > 0) s += ",";
                var key: String = names[i];
                s += (IDENTIFIER.test(key) ? key : _quoteJS(key)) + ":" + _toJS(value[key]);
            }
            return s + "})";
        }

        // A string literal of the page's language whose value is the text:
        // the backslash first, both quotes, and every line break or other
        // control character as an escape, so that no text ends the literal.
        private static function _quoteJS(text: String): String {
            var s: String = "\"";
            for (var i: int = 0; i < text.length; i++) {
                var c: Number = text.charCodeAt(i);
                if (c == 0x5C) s += "\\\\";
                else if (c == 0x22) s += "\\\"";
                else if (c == 0x27) s += "\\'";
                else if (c == 0x0A) s += "\\n";
                else if (c == 0x0D) s += "\\r";
                else if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == 0x7F)
                    s += "\\u" + ("000" + c.toString(16)).substr(-4);
                else s += text.charAt(i);
            }
            return s + "\"";
        }

        private static function _toJS(value: *): String {
            if (value is Error && marshallExceptions) return "throw " + _quoteJS(String(value));
            var type: String = typeof value;
            if (type == "string") return _quoteJS(value);
            if (value === null) return "null";
            if (value is Date) return "new Date (" + value.time + ")";
            if (type == "xml") return _quoteJS(String(value));
            if (type != "object") return String(value);
            if (value is Array) return _arrayToJS(value);
            return _objectToJS(value);
        }
    }
}
