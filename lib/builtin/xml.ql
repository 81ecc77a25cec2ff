// The XML classes: XML, XMLList and QName. Nearly every method is native;
// the prototype functions coerce their receiver and forward to the QL3
// method of the same name.
package {
    [native(cls="XMLClass", gc="exact", instance="XMLObject", methods="auto", construct="override")]
    public final dynamic class XML {
        public static const length: * = 1;

        public static final native function get ignoreComments(): Boolean;
        public static final native function set ignoreComments(newIgnore: Boolean): void;
        public static final native function get ignoreProcessingInstructions(): Boolean;
        public static final native function set ignoreProcessingInstructions(newIgnore: Boolean): void;
        public static final native function get ignoreWhitespace(): Boolean;
        public static final native function set ignoreWhitespace(newIgnore: Boolean): void;
        public static final native function get prettyPrinting(): Boolean;
        public static final native function set prettyPrinting(newPretty: Boolean): void;
        public static final native function get prettyIndent(): int;
        public static final native function set prettyIndent(newIndent: int): void;

        QL3 static final function settings(): Object {
            return {
                ignoreComments: XML.ignoreComments,
                ignoreProcessingInstructions: XML.ignoreProcessingInstructions,
                ignoreWhitespace: XML.ignoreWhitespace,
                prettyPrinting: XML.prettyPrinting,
                prettyIndent: XML.prettyIndent
            };
        }

        // Null (and a missing argument) restores the defaults; otherwise only
        // the settings o holds with a value of the right type change.
        QL3 static final function setSettings(o: Object = null): void {
            if (o == null) {
                XML.ignoreComments = true;
                XML.ignoreProcessingInstructions = true;
                XML.ignoreWhitespace = true;
                XML.prettyPrinting = true;
                XML.prettyIndent = 2;
                return;
            }
            if ("ignoreComments" in o && o.ignoreComments is Boolean)
                XML.ignoreComments = o.ignoreComments;
            if ("ignoreProcessingInstructions" in o && o.ignoreProcessingInstructions is Boolean)
                XML.ignoreProcessingInstructions = o.ignoreProcessingInstructions;
            if ("ignoreWhitespace" in o && o.ignoreWhitespace is Boolean)
                XML.ignoreWhitespace = o.ignoreWhitespace;
            if ("prettyPrinting" in o && o.prettyPrinting is Boolean)
                XML.prettyPrinting = o.prettyPrinting;
            if ("prettyIndent" in o && o.prettyIndent is Number)
                XML.prettyIndent = o.prettyIndent;
        }

        QL3 static final function defaultSettings(): Object {
            return {
                ignoreComments: true,
                ignoreProcessingInstructions: true,
                ignoreWhitespace: true,
                prettyPrinting: true,
                prettyIndent: 2
            };
        }

        // The argument is consumed by the native construction.
        public function XML(value: * = undefined) {}

        override QL3 native function hasOwnProperty(P: * = undefined): Boolean;
        override QL3 native function propertyIsEnumerable(P: * = undefined): Boolean;
        [native("BuiltinNatives::xmlToString")]
        QL3 native function toString(): String;
        QL3 native function addNamespace(ns: *): XML;
        QL3 native function appendChild(child: *): XML;
        QL3 native function attribute(attributeName: *): XMLList;
        QL3 native function attributes(): XMLList;
        QL3 native function child(propertyName: *): XMLList;
        QL3 native function childIndex(): int;
        QL3 native function children(): XMLList;
        QL3 native function comments(): XMLList;
        QL3 native function contains(value: *): Boolean;
        [native("BuiltinNatives::xmlCopy")]
        QL3 native function copy(): XML;
        QL3 native function descendants(name: * = "*"): XMLList;
        QL3 native function elements(name: * = "*"): XMLList;
        QL3 native function hasComplexContent(): Boolean;
        QL3 native function hasSimpleContent(): Boolean;
        QL3 native function inScopeNamespaces(): Array;
        QL3 native function insertChildAfter(child1: *, child2: *): *;
        QL3 native function insertChildBefore(child1: *, child2: *): *;

        // An XML value is a list of one.
        QL3 function length(): int {
            return 1;
        }

        QL3 native function localName(): Object;
        QL3 native function name(): Object;
        private native function _namespace(prefix: *, hasPrefix: int): *;

        // Without an argument the node's own namespace; with one (null too)
        // the in-scope namespace of that prefix.
        QL3 function namespace(prefix: * = null): * {
            if (arguments.length != 0) return _namespace(prefix, 1);
            return _namespace(null, 0);
        }

        QL3 native function namespaceDeclarations(): Array;
        QL3 native function nodeKind(): String;
        QL3 native function normalize(): XML;
        QL3 native function parent(): *;
        QL3 native function processingInstructions(name: * = "*"): XMLList;
        QL3 native function prependChild(value: *): XML;
        QL3 native function removeNamespace(ns: *): XML;
        QL3 native function replace(propertyName: *, value: *): XML;
        QL3 native function setChildren(value: *): XML;
        QL3 native function setLocalName(name: *): void;
        QL3 native function setName(name: *): void;
        QL3 native function setNamespace(ns: *): void;
        QL3 native function text(): XMLList;
        QL3 native function toXMLString(): String;
        QL3 native function notification(): Function;
        [native("BuiltinNatives::xmlSetNotification")]
        QL3 native function setNotification(f: Function): *;

        // Reaches the prototype's toJSON unless script code replaced it.
        QL3 function toJSON(k: String): * {
            return this.toJSON(k);
        }

        QL3 function valueOf(): XML {
            return this;
        }

        // The class object's own forwarders of the settings methods.
        this.settings = function (): Object {
            return XML.QL3::settings();
        };
        this.setSettings = function (o: * = undefined): * {
            XML.QL3::setSettings(o);
        };
        this.defaultSettings = function (): Object {
            return XML.QL3::defaultSettings();
        };

        prototype.valueOf = Object.prototype.valueOf;

        prototype.hasOwnProperty = function (P: * = undefined): Boolean {
            if (this === XML.prototype) return this.QL3::hasOwnProperty(P);
            var x: XML = this;
            return x.QL3::hasOwnProperty(P);
        };
        prototype.propertyIsEnumerable = function (P: * = undefined): Boolean {
            if (this === XML.prototype) return this.QL3::propertyIsEnumerable(P);
            var x: XML = this;
            return x.QL3::propertyIsEnumerable(P);
        };
        prototype.toString = function (): String {
            if (this === XML.prototype) return "";
            var x: XML = this;
            return x.QL3::toString();
        };
        prototype.addNamespace = function (ns: *): XML {
            var x: XML = this;
            return x.QL3::addNamespace(ns);
        };
        prototype.appendChild = function (child: *): XML {
            var x: XML = this;
            return x.QL3::appendChild(child);
        };
        prototype.attribute = function (attributeName: *): XMLList {
            var x: XML = this;
            return x.QL3::attribute(attributeName);
        };
        prototype.attributes = function (): XMLList {
            var x: XML = this;
            return x.QL3::attributes();
        };
        prototype.child = function (propertyName: *): XMLList {
            var x: XML = this;
            return x.QL3::child(propertyName);
        };
        prototype.childIndex = function (): int {
            var x: XML = this;
            return x.QL3::childIndex();
        };
        prototype.children = function (): XMLList {
            var x: XML = this;
            return x.QL3::children();
        };
        prototype.comments = function (): XMLList {
            var x: XML = this;
            return x.QL3::comments();
        };
        prototype.contains = function (value: *): Boolean {
            var x: XML = this;
            return x.QL3::contains(value);
        };
        prototype.copy = function (): XML {
            var x: XML = this;
            return x.QL3::copy();
        };
        prototype.descendants = function (name: * = "*"): XMLList {
            var x: XML = this;
            return x.QL3::descendants(name);
        };
        prototype.elements = function (name: * = "*"): XMLList {
            var x: XML = this;
            return x.QL3::elements(name);
        };
        prototype.hasComplexContent = function (): Boolean {
            var x: XML = this;
            return x.QL3::hasComplexContent();
        };
        prototype.hasSimpleContent = function (): Boolean {
            var x: XML = this;
            return x.QL3::hasSimpleContent();
        };
        prototype.inScopeNamespaces = function (): Array {
            var x: XML = this;
            return x.QL3::inScopeNamespaces();
        };
        prototype.insertChildAfter = function (child1: *, child2: *): * {
            var x: XML = this;
            return x.QL3::insertChildAfter(child1, child2);
        };
        prototype.insertChildBefore = function (child1: *, child2: *): * {
            var x: XML = this;
            return x.QL3::insertChildBefore(child1, child2);
        };
        prototype.length = function (): int {
            var x: XML = this;
            return x.QL3::length();
        };
        prototype.localName = function (): Object {
            var x: XML = this;
            return x.QL3::localName();
        };
        prototype.name = function (): Object {
            var x: XML = this;
            return x.QL3::name();
        };
        // Passes the arguments on as they came, so the QL3 method can tell a
        // missing prefix from a null one.
        prototype.namespace = function (prefix: * = null): * {
            var x: XML = this;
            var f: Function = x.QL3::namespace;
            return f.QL3::apply(x, arguments);
        };
        prototype.namespaceDeclarations = function (): Array {
            var x: XML = this;
            return x.QL3::namespaceDeclarations();
        };
        prototype.nodeKind = function (): String {
            var x: XML = this;
            return x.QL3::nodeKind();
        };
        prototype.normalize = function (): XML {
            var x: XML = this;
            return x.QL3::normalize();
        };
        prototype.parent = function (): * {
            var x: XML = this;
            return x.QL3::parent();
        };
        prototype.processingInstructions = function (name: * = "*"): XMLList {
            var x: XML = this;
            return x.QL3::processingInstructions(name);
        };
        prototype.prependChild = function (value: *): XML {
            var x: XML = this;
            return x.QL3::prependChild(value);
        };
        prototype.removeNamespace = function (ns: *): XML {
            var x: XML = this;
            return x.QL3::removeNamespace(ns);
        };
        prototype.replace = function (propertyName: *, value: *): XML {
            var x: XML = this;
            return x.QL3::replace(propertyName, value);
        };
        prototype.setChildren = function (value: *): XML {
            var x: XML = this;
            return x.QL3::setChildren(value);
        };
        prototype.setLocalName = function (name: *): void {
            var x: XML = this;
            x.QL3::setLocalName(name);
        };
        prototype.setName = function (name: *): void {
            var x: XML = this;
            x.QL3::setName(name);
        };
        prototype.setNamespace = function (ns: *): void {
            var x: XML = this;
            x.QL3::setNamespace(ns);
        };
        prototype.text = function (): XMLList {
            var x: XML = this;
            return x.QL3::text();
        };
        prototype.toXMLString = function (): String {
            var x: XML = this;
            return x.QL3::toXMLString();
        };
        prototype.toJSON = function (k: String): * {
            return "XML";
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="XMLListClass", gc="exact", instance="XMLListObject", methods="auto", construct="override")]
    public final dynamic class XMLList {
        public static const length: * = 1;

        // The argument is consumed by the native construction.
        public function XMLList(value: * = undefined) {}

        override QL3 native function hasOwnProperty(P: * = undefined): Boolean;
        override QL3 native function propertyIsEnumerable(P: * = undefined): Boolean;
        [native("BuiltinNatives::xmlListToString")]
        QL3 native function toString(): String;

        QL3 function valueOf(): XMLList {
            return this;
        }

        QL3 native function attribute(attributeName: *): XMLList;
        QL3 native function attributes(): XMLList;
        QL3 native function child(propertyName: *): XMLList;
        QL3 native function children(): XMLList;
        QL3 native function comments(): XMLList;
        QL3 native function contains(value: *): Boolean;
        QL3 native function copy(): XMLList;
        QL3 native function descendants(name: * = "*"): XMLList;
        QL3 native function elements(name: * = "*"): XMLList;
        QL3 native function hasComplexContent(): Boolean;
        QL3 native function hasSimpleContent(): Boolean;
        QL3 native function length(): int;
        QL3 native function name(): Object;
        QL3 native function normalize(): XMLList;
        QL3 native function parent(): *;
        QL3 native function processingInstructions(name: * = "*"): XMLList;
        QL3 native function text(): XMLList;
        QL3 native function toXMLString(): String;
        QL3 native function addNamespace(ns: *): XML;
        QL3 native function appendChild(child: *): XML;
        QL3 native function childIndex(): int;
        QL3 native function inScopeNamespaces(): Array;
        QL3 native function insertChildAfter(child1: *, child2: *): *;
        QL3 native function insertChildBefore(child1: *, child2: *): *;
        QL3 native function nodeKind(): String;
        private native function _namespace(prefix: *, hasPrefix: int): *;

        // As XML's: a missing prefix differs from a null one.
        QL3 function namespace(prefix: * = null): * {
            if (arguments.length != 0) return _namespace(prefix, 1);
            return _namespace(null, 0);
        }

        QL3 native function localName(): Object;
        QL3 native function namespaceDeclarations(): Array;
        QL3 native function prependChild(value: *): XML;
        QL3 native function removeNamespace(ns: *): XML;
        QL3 native function replace(propertyName: *, value: *): XML;
        QL3 native function setChildren(value: *): XML;
        QL3 native function setLocalName(name: *): void;
        QL3 native function setName(name: *): void;
        QL3 native function setNamespace(ns: *): void;

        // Reaches the prototype's toJSON unless script code replaced it.
        QL3 function toJSON(k: String): * {
            return this.toJSON(k);
        }

        prototype.valueOf = Object.prototype.valueOf;

        prototype.hasOwnProperty = function (P: * = undefined): Boolean {
            if (this === XMLList.prototype) return this.QL3::hasOwnProperty(P);
            var l: XMLList = this;
            return l.QL3::hasOwnProperty(P);
        };
        prototype.propertyIsEnumerable = function (P: * = undefined): Boolean {
            if (this === XMLList.prototype) return this.QL3::propertyIsEnumerable(P);
            var l: XMLList = this;
            return l.QL3::propertyIsEnumerable(P);
        };
        prototype.toString = function (): String {
            if (this === XMLList.prototype) return "";
            var l: XMLList = this;
            return l.QL3::toString();
        };
        prototype.addNamespace = function (ns: *): XML {
            var l: XMLList = this;
            return l.QL3::addNamespace(ns);
        };
        prototype.appendChild = function (child: *): XML {
            var l: XMLList = this;
            return l.QL3::appendChild(child);
        };
        prototype.attribute = function (attributeName: *): XMLList {
            var l: XMLList = this;
            return l.QL3::attribute(attributeName);
        };
        prototype.attributes = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::attributes();
        };
        prototype.child = function (propertyName: *): XMLList {
            var l: XMLList = this;
            return l.QL3::child(propertyName);
        };
        prototype.childIndex = function (): int {
            var l: XMLList = this;
            return l.QL3::childIndex();
        };
        prototype.children = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::children();
        };
        prototype.comments = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::comments();
        };
        prototype.contains = function (value: *): Boolean {
            var l: XMLList = this;
            return l.QL3::contains(value);
        };
        prototype.copy = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::copy();
        };
        prototype.descendants = function (name: * = "*"): XMLList {
            var l: XMLList = this;
            return l.QL3::descendants(name);
        };
        prototype.elements = function (name: * = "*"): XMLList {
            var l: XMLList = this;
            return l.QL3::elements(name);
        };
        prototype.hasComplexContent = function (): Boolean {
            var l: XMLList = this;
            return l.QL3::hasComplexContent();
        };
        prototype.hasSimpleContent = function (): Boolean {
            var l: XMLList = this;
            return l.QL3::hasSimpleContent();
        };
        prototype.inScopeNamespaces = function (): Array {
            var l: XMLList = this;
            return l.QL3::inScopeNamespaces();
        };
        prototype.insertChildAfter = function (child1: *, child2: *): * {
            var l: XMLList = this;
            return l.QL3::insertChildAfter(child1, child2);
        };
        prototype.insertChildBefore = function (child1: *, child2: *): * {
            var l: XMLList = this;
            return l.QL3::insertChildBefore(child1, child2);
        };
        prototype.length = function (): int {
            var l: XMLList = this;
            return l.QL3::length();
        };
        prototype.localName = function (): Object {
            var l: XMLList = this;
            return l.QL3::localName();
        };
        prototype.name = function (): Object {
            var l: XMLList = this;
            return l.QL3::name();
        };
        prototype.namespace = function (prefix: * = null): * {
            var l: XMLList = this;
            var f: Function = l.QL3::namespace;
            return f.QL3::apply(l, arguments);
        };
        prototype.namespaceDeclarations = function (): Array {
            var l: XMLList = this;
            return l.QL3::namespaceDeclarations();
        };
        prototype.nodeKind = function (): String {
            var l: XMLList = this;
            return l.QL3::nodeKind();
        };
        prototype.normalize = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::normalize();
        };
        prototype.parent = function (): * {
            var l: XMLList = this;
            return l.QL3::parent();
        };
        prototype.processingInstructions = function (name: * = "*"): XMLList {
            var l: XMLList = this;
            return l.QL3::processingInstructions(name);
        };
        prototype.prependChild = function (value: *): XML {
            var l: XMLList = this;
            return l.QL3::prependChild(value);
        };
        prototype.removeNamespace = function (ns: *): XML {
            var l: XMLList = this;
            return l.QL3::removeNamespace(ns);
        };
        prototype.replace = function (propertyName: *, value: *): XML {
            var l: XMLList = this;
            return l.QL3::replace(propertyName, value);
        };
        prototype.setChildren = function (value: *): XML {
            var l: XMLList = this;
            return l.QL3::setChildren(value);
        };
        prototype.setLocalName = function (name: *): void {
            var l: XMLList = this;
            l.QL3::setLocalName(name);
        };
        prototype.setName = function (name: *): void {
            var l: XMLList = this;
            l.QL3::setName(name);
        };
        prototype.setNamespace = function (ns: *): void {
            var l: XMLList = this;
            l.QL3::setNamespace(ns);
        };
        prototype.text = function (): XMLList {
            var l: XMLList = this;
            return l.QL3::text();
        };
        prototype.toXMLString = function (): String {
            var l: XMLList = this;
            return l.QL3::toXMLString();
        };
        prototype.toJSON = function (k: String): * {
            return "XMLList";
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="QNameClass", gc="exact", instance="QNameObject", methods="auto", construct="override")]
    public final class QName {
        public static const length: * = 2;

        // The arguments are consumed by the native construction.
        public function QName(namespace: * = undefined, name: * = undefined) {}

        public native function get localName(): String;
        public native function get uri(): *;

        QL3 function valueOf(): QName {
            return this;
        }

        // "uri::localName"; a URI ending in a private-use character (the
        // mark of a made-up namespace) is shown without it.
        QL3 function toString(): String {
            var u: * = uri;
            if (u === "") return localName;
            if (u === null) return "*::" + localName;
            var c: uint = u.charCodeAt(u.length - 1);
            if (c >= 0xE000 && c <= 0xF8FF) u = u.substr(0, u.length - 1);
            if (u == "") return localName;
            return u + "::" + localName;
        }

        prototype.toString = function (): String {
            if (this === QName.prototype) return "";
            if (!(this is QName)) Error.throwError(TypeError, 1004, "QName.prototype.toString");
            var q: QName = this;
            return q.QL3::toString();
        };
        _dontEnumPrototype(prototype);
    }
}
