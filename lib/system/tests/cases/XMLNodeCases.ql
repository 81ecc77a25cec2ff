package {
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;
    import vantel.xml.XMLNodeType;

    public class XMLNodeCases {
        static function el(name: String): XMLNode {
            return new XMLNode(XMLNodeType.ELEMENT_NODE, name);
        }

        // The children by the sibling links, backwards by the links, and by
        // the child array: the three must agree.
        static function order(n: XMLNode): String {
            var forward: String = "";
            for (var c: XMLNode = n.firstChild; c != null; c = c.nextSibling) forward += c.nodeName;
            var backward: String = "";
            for (c = n.lastChild; c != null; c = c.previousSibling) backward = c.nodeName + backward;
            var cached: String = "";
            for each (var k: XMLNode in n.childNodes) cached += k.nodeName;
            return forward + (backward == forward && cached == forward ? "" : " MISMATCH " + backward + "/" + cached);
        }

        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return String(e.errorID);
            }
            return "none";
        }

        public static function main(): void {
            trace(XMLNodeType.ELEMENT_NODE, XMLNodeType.TEXT_NODE, XMLNodeType.CDATA_NODE,
                XMLNodeType.PROCESSING_INSTRUCTION_NODE, XMLNodeType.COMMENT_NODE,
                XMLNodeType.DOCUMENT_TYPE_NODE, XMLNodeType.XML_DECLARATION);

            // Printing.
            var a: XMLNode = el("a");
            trace(a.toString(), a.nodeValue, a.hasChildNodes());
            a.attributes.x = 1;
            a.appendChild(new XMLNode(3, "t"));
            trace(a.toString());
            trace(new XMLNode(3, "a<b & \"c\"").toString(), new XMLNode(8, "<c>").toString(),
                new XMLNode(3, null).toString(), "[" + new XMLNode(3, "").toString() + "]");
            var unnamed: XMLNode = el(null);
            unnamed.attributes.k = "v";
            unnamed.appendChild(el("in"));
            trace(unnamed.toString());

            // The tree operations keep links and the child array in step,
            // whether the array was read before or after each change.
            var p: XMLNode = el("p");
            var b: XMLNode = el("b");
            var c: XMLNode = el("c");
            var d: XMLNode = el("d");
            p.appendChild(b);
            trace(order(p));
            p.appendChild(c);
            p.appendChild(d);
            trace(order(p));
            p.appendChild(b);
            trace("re-append stays", order(p));
            trace("re-insert", errorOf(function (): void { p.insertBefore(c, d); }), order(p));
            var e: XMLNode = el("e");
            p.insertBefore(e, b);
            trace(order(p), e.parentNode == p, p.firstChild == e, e.nextSibling == b);
            p.insertBefore(el("f"), null);
            trace(order(p));
            c.removeNode();
            trace(order(p), c.parentNode, c.previousSibling, c.nextSibling);
            c.removeNode();
            e.removeNode();
            trace(order(p), p.firstChild.nodeName, p.firstChild.previousSibling);
            var q: XMLNode = el("q");
            q.appendChild(d);
            trace("moved", order(p), order(q), d.parentNode == q);
            var cached: Array = p.childNodes;
            p.childNodes.push(el("z"));
            trace(p.childNodes == cached, p.childNodes.length, order(q));
            p.childNodes.pop();

            // Errors.
            trace("self", errorOf(function (): void { p.appendChild(p); }));
            var child: XMLNode = el("child");
            b.appendChild(child);
            trace("ancestor", errorOf(function (): void { child.appendChild(p); }),
                errorOf(function (): void { child.appendChild(b); }), order(b));
            trace("null", errorOf(function (): void { p.appendChild(null); }),
                errorOf(function (): void { p.insertBefore(null, b); }),
                errorOf(function (): void { p.insertBefore(null, child); }));
            trace("stranger", errorOf(function (): void { p.insertBefore(el("n"), child); }), order(p));

            // Names and namespaces.
            var ns: XMLNode = el("ns:item");
            trace(ns.localName, ns.prefix, el("item").localName, "[" + el("item").prefix + "]",
                el(null).localName, el(null).prefix, el(null).namespaceURI, new XMLNode(3, "t:x").localName);
            var root: XMLNode = el("root");
            root.attributes.xmlns = "u0";
            root.attributes["xmlns:p"] = "u1";
            var inner: XMLNode = el("p:inner");
            root.appendChild(inner);
            var leaf: XMLNode = el("leaf");
            inner.appendChild(leaf);
            trace(leaf.getNamespaceForPrefix(""), leaf.getNamespaceForPrefix("p"), leaf.getNamespaceForPrefix("q"),
                leaf.getPrefixForNamespace("u1"), "[" + leaf.getPrefixForNamespace("u0") + "]",
                leaf.getPrefixForNamespace("u9"), inner.namespaceURI, leaf.namespaceURI);
            inner.attributes["xmlns:p"] = "u2";
            trace(leaf.getNamespaceForPrefix("p"), root.getNamespaceForPrefix("p"), leaf.getPrefixForNamespace("u1"));
            trace("null prefix", errorOf(function (): void { leaf.getNamespaceForPrefix(null); }));

            // Clones.
            var src: XMLNode = new XMLDocument("<r k='v'><s>t</s><u/></r>").firstChild;
            var shallow: XMLNode = src.cloneNode(false);
            var deep: XMLNode = src.cloneNode(true);
            trace(shallow.toString(), shallow.attributes == src.attributes, shallow.attributes.k, shallow.parentNode);
            trace(deep.toString(), deep.firstChild == src.firstChild, deep.firstChild.parentNode == deep,
                deep.parentNode, deep.nextSibling, order(deep));
            shallow.attributes.k = "w";
            trace(src.attributes.k, new XMLNode(3, "x").cloneNode(true).nodeValue);
        }
    }
}
