// The legacy XML document model: nodes in a doubly linked tree with an
// attributes object, a lazily built child array, namespace lookups through
// "xmlns" attributes and a serialiser; the document that builds such a tree
// from text through the tokenizer natives (XMLParser, XMLTag).
package vantel.xml {
    [native(cls="XMLNodeClass", instance="XMLNodeObject", methods="auto")]
    public class XMLNode {
        public var nodeType: uint;
        public var previousSibling: XMLNode = null;
        public var nextSibling: XMLNode = null;
        public var parentNode: XMLNode = null;
        public var firstChild: XMLNode = null;
        public var lastChild: XMLNode = null;
        private var _childNodes: Array = null;
        private var _attributes: Object = null;
        public var nodeName: String = null;
        public var nodeValue: String = null;

        public static final native function escapeXML(value: String): String;

        public function XMLNode(type: uint, value: String) {
            super();
            init(type, value);
        }

        private function init(type: uint, value: String): void {
            nodeType = type;
            if (type == 1) nodeName = value;
            else nodeValue = value;
        }

        // The children in order; the same array on every read, kept up to
        // date by the tree operations.
        public function get childNodes(): Array {
            if (_childNodes == null) {
                _childNodes = new Array();
                for (var child: XMLNode = firstChild; child != null; child = child.nextSibling)
                    _childNodes.push(child);
            }
            return _childNodes;
        }

        public function get attributes(): Object {
            if (_attributes == null) _attributes = new Object();
            return _attributes;
        }
        public function set attributes(value: Object): void {
            _attributes = value;
        }

        public function hasChildNodes(): Boolean {
            return firstChild != null;
        }

        public function cloneNode(deep: Boolean): XMLNode {
            var copy: XMLNode = new XMLNode(nodeType, nodeType == 1 ? nodeName : nodeValue);
            if (_attributes != null) {
                var attrs: Object = new Object();
                copy.attributes = attrs;
                for (var name: String in _attributes) attrs[name] = _attributes[name];
            }
            if (deep) {
                // The copy has no parent yet, so its appends walk no chain.
                for (var child: XMLNode = firstChild; child != null; child = child.nextSibling)
                    copy.appendChild(child.cloneNode(true));
            }
            return copy;
        }

        public function removeNode(): void {
            var parent: XMLNode = parentNode;
            if (parent == null) return;
            if (previousSibling == null) parent.firstChild = nextSibling;
            else previousSibling.nextSibling = nextSibling;
            if (nextSibling == null) parent.lastChild = previousSibling;
            else nextSibling.previousSibling = previousSibling;
            var siblings: Array = parent._childNodes;
            if (siblings != null) {
                var n: int = siblings.length;
                for (var i: int = 0; i < n; i++) {
                    if (siblings[i] == this) {
                        siblings.splice(i, 1);
                        break;
                    }
                }
            }
            parentNode = null;
            previousSibling = null;
            nextSibling = null;
        }

        public function insertBefore(node: XMLNode, before: XMLNode): void {
            if (before == null) {
                appendChild(node);
                return;
            }
            if (before.parentNode != this) Error.throwError(Error, 2102);
            if (node == null) Error.throwError(TypeError, 1009);
            if (node.parentNode == this) Error.throwError(Error, 2102);
            node.removeNode();
            var previous: XMLNode = before.previousSibling;
            if (previous == null) firstChild = node;
            else previous.nextSibling = node;
            node.previousSibling = previous;
            node.nextSibling = before;
            before.previousSibling = node;
            node.parentNode = this;
            if (_childNodes != null) {
                var n: int = _childNodes.length;
                var i: int = 0;
                while (i < n && _childNodes[i] != before) i++;
                if (i == n) Error.throwError(Error, 2102);
                _childNodes.splice(i, 0, node);
            }
        }

        public function appendChild(node: XMLNode): void {
            for (var up: XMLNode = this; up; up = up.parentNode)
                if (up == node) Error.throwError(Error, 2103);
            if (node == null) Error.throwError(TypeError, 1009);
            if (node.parentNode == this) return;
            node.removeNode();
            appendNewChild(node);
        }

        // Links a node without a parent after the last child. The document's
        // parser appends only new nodes, which cannot be ancestors, so it
        // comes here directly and skips appendChild's walk to the root.
        internal function appendNewChild(node: XMLNode): void {
            var last: XMLNode = lastChild;
            if (last == null) firstChild = node;
            else last.nextSibling = node;
            node.previousSibling = last;
            node.nextSibling = null;
            node.parentNode = this;
            lastChild = node;
            if (_childNodes != null) _childNodes.push(node);
        }

        public function toString(): String {
            var s: String = "";
            if (nodeType == 1) {
                var named: Boolean = nodeName != null;
                if (named) s += "<" + nodeName;
                for (var name: String in _attributes)
                    s += " " + name + "=\"" + escapeXML(String(_attributes[name])) + "\"";
                var parent: Boolean = hasChildNodes();
                if (named) s += parent ? ">" : " />";
                if (parent) {
                    for (var child: XMLNode = firstChild; child != null; child = child.nextSibling)
                        s += child.toString();
                    if (named) s += "</" + nodeName + ">";
                }
            } else {
                s += escapeXML(nodeValue);
            }
            return s;
        }

        public function getNamespaceForPrefix(prefix: String): String {
            for (var name: String in _attributes) {
                if (name.substr(0, 5) != "xmlns") continue;
                var declares: Boolean =
                    name.charAt(5) == ":" ? name.substring(6) == prefix : prefix.length == 0;
                if (declares) return String(_attributes[name]);
            }
            return parentNode == null ? null : parentNode.getNamespaceForPrefix(prefix);
        }

        public function getPrefixForNamespace(ns: String): String {
            for (var name: String in _attributes) {
                if (name.substr(0, 5) != "xmlns" || _attributes[name] != ns) continue;
                return name.charAt(5) == ":" ? name.substring(6) : "";
            }
            return parentNode == null ? null : parentNode.getPrefixForNamespace(ns);
        }

        public function get localName(): String {
            if (nodeName == null) return null;
            var colon: int = nodeName.indexOf(":");
            return colon < 0 ? nodeName : nodeName.substring(colon + 1);
        }

        public function get prefix(): String {
            if (nodeName == null) return null;
            var colon: int = nodeName.indexOf(":");
            return colon < 0 ? "" : nodeName.substring(0, colon);
        }

        public function get namespaceURI(): String {
            if (nodeName == null) return null;
            return getNamespaceForPrefix(prefix);
        }
    }

    public final class XMLNodeType {
        public static const ELEMENT_NODE: uint = 1;
        public static const TEXT_NODE: uint = 3;
        [Inspectable(environment="none")]
        public static const CDATA_NODE: uint = 4;
        [Inspectable(environment="none")]
        public static const PROCESSING_INSTRUCTION_NODE: uint = 7;
        [Inspectable(environment="none")]
        public static const COMMENT_NODE: uint = 8;
        [Inspectable(environment="none")]
        public static const DOCUMENT_TYPE_NODE: uint = 10;
        [Inspectable(environment="none")]
        public static const XML_DECLARATION: uint = 13;
    }

    [native(cls="XMLParserClass", instance="XMLParserObject", methods="auto")]
    internal final class XMLParser {
        public function XMLParser() {
            super();
        }
        public native function startParse(source: String, ignoreWhite: Boolean): void;
        public native function getNext(tag: XMLTag): int;
    }

    [native(cls="XMLTagClass", instance="XMLTagObject", methods="auto")]
    internal final class XMLTag {
        public function XMLTag() {
            super();
        }
        public native function get type(): uint;
        public native function set type(value: uint): void;
        public native function get empty(): Boolean;
        public native function set empty(value: Boolean): void;
        public native function get value(): String;
        public native function set value(v: String): void;
        public native function get attrs(): Object;
        public native function set attrs(value: Object): void;
    }

    public class XMLDocument extends XMLNode {
        private static const kNoError: int = 0;
        private static const kEndOfDocument: int = -1;
        private static const kUnterminatedCdata: int = -2;
        private static const kUnterminatedXmlDeclaration: int = -3;
        private static const kUnterminatedDoctypeDeclaration: int = -4;
        private static const kUnterminatedComment: int = -5;
        private static const kMalformedElement: int = -6;
        private static const kOutOfMemory: int = -7;
        private static const kUnterminatedAttributeValue: int = -8;
        private static const kUnterminatedElement: int = -9;
        private static const kElementNeverBegun: int = -10;

        public var xmlDecl: Object = null;
        public var docTypeDecl: Object = null;
        public var idMap: Object = null;
        public var ignoreWhite: Boolean = false;

        public function XMLDocument(source: String = null) {
            idMap = new Object();
            super(1, "");
            nodeName = null;
            if (source != null) parseXML(source);
        }

        public function createElement(name: String): XMLNode {
            return new XMLNode(1, name);
        }

        public function createTextNode(text: String): XMLNode {
            return new XMLNode(3, text);
        }

        // Replaces the tree by the one the source describes; on a syntax
        // error the document is left empty and the error raised. idMap keeps
        // the entries of earlier parses.
        public function parseXML(source: String): void {
            firstChild = null;
            lastChild = null;
            childNodes.splice(0);
            attributes = null;
            xmlDecl = null;
            docTypeDecl = null;

            var parser: XMLParser = new XMLParser();
            parser.startParse(source, ignoreWhite);
            var tag: XMLTag = new XMLTag();
            var current: XMLNode = this;
            var error: int = kNoError;
            var status: int;
            while ((status = parser.getNext(tag)) == kNoError) {
                var type: uint = tag.type;
                if (type == 1) {
                    var name: String = tag.value;
                    var node: XMLNode = new XMLNode(1, name);
                    var attrs: Object = tag.attrs;
                    if (attrs != null) {
                        if (attrs.hasOwnProperty("id")) idMap[attrs["id"]] = node;
                        node.attributes = attrs;
                    }
                    if (name.charAt(0) == "/") {
                        // Closing tags must name the open element exactly.
                        if (name.substring(1) == current.nodeName) current = current.parentNode;
                        else error = kElementNeverBegun;
                    } else {
                        current.appendNewChild(node);
                        if (!tag.empty) current = node;
                    }
                } else if (type == 3 || type == 4) {
                    current.appendNewChild(new XMLNode(3, tag.value));
                } else if (type == 13) {
                    if (xmlDecl == null) xmlDecl = "";
                    xmlDecl = String(xmlDecl) + "<?" + tag.value + "?>";
                } else if (type == 10) {
                    docTypeDecl = tag.value;
                }
            }
            if (status != kEndOfDocument) error = status;
            else if (current != this) error = kUnterminatedElement;
            if (error == kNoError) return;

            nodeType = 1;
            previousSibling = null;
            nextSibling = null;
            parentNode = null;
            firstChild = null;
            lastChild = null;
            childNodes.splice(0);
            attributes = null;
            nodeName = "";
            nodeValue = null;
            var id: uint;
            if (error == kUnterminatedCdata) id = 1091;
            else if (error == kUnterminatedXmlDeclaration) id = 1092;
            else if (error == kUnterminatedDoctypeDeclaration) id = 1093;
            else if (error == kUnterminatedComment) id = 1094;
            else if (error == kMalformedElement) id = 1090;
            else if (error == kOutOfMemory) id = 1000;
            else if (error == kUnterminatedAttributeValue) id = 1095;
            else if (error == kUnterminatedElement) id = 1096;
            else if (error == kElementNeverBegun) id = 2070;
            else id = 2071;
            Error.throwError(Error, id);
        }

        override public function toString(): String {
            var s: String = xmlDecl != null ? String(xmlDecl) : "";
            if (docTypeDecl != null) s += String(docTypeDecl);
            if (hasChildNodes()) {
                for (var child: XMLNode = firstChild; child != null; child = child.nextSibling)
                    s += child.toString();
            } else {
                s += "<>";
            }
            return s;
        }
    }
}
