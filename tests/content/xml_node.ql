// The legacy XML node tree in content: appending and inserting keep the
// sibling links and the child array in step after every change, a node
// already there stays put when appended again and is refused when
// inserted again (2102), an ancestor is refused (2103); prefixes and the
// namespaces declared up the tree; shallow and deep clones.
package {
    import vantel.display.Sprite;
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;
    import vantel.xml.XMLNodeType;

    public class Main extends Sprite {
        public function Main() {
            var p: XMLNode = element("p");
            var b: XMLNode = element("b");
            var c: XMLNode = element("c");
            var d: XMLNode = element("d");
            var cached: Array = p.childNodes;
            p.appendChild(b);
            p.appendChild(c);
            p.appendChild(d);
            trace("appended: " + order(p) + ", the array read before " + cached.length);
            p.appendChild(b);
            trace("b appended again: " + order(p));
            trace("c inserted again: " + errorOf(function (): void { p.insertBefore(c, d); }) + ", " + order(p));
            var e: XMLNode = element("e");
            p.insertBefore(e, b);
            trace("e inserted before b: " + order(p));
            c.removeNode();
            trace("c removed: " + order(p) + ", c.parentNode " + c.parentNode);
            var child: XMLNode = element("child");
            b.appendChild(child);
            trace("p appended to its grandchild: " + errorOf(function (): void { child.appendChild(p); }) +
                  ", to itself: " + errorOf(function (): void { p.appendChild(p); }) + ", " + order(p));
            var q: XMLNode = element("q");
            q.appendChild(d);
            trace("d moved to q: " + order(p) + " / " + order(q) + ", cached array " + cached.length);

            // Prefixes and the namespaces declared on the way up.
            var root: XMLNode = new XMLDocument(
                "<root xmlns='u0' xmlns:p='u1'><p:item><leaf/></p:item></root>").firstChild;
            var item: XMLNode = root.firstChild;
            var leaf: XMLNode = item.firstChild;
            trace("p:item: localName " + item.localName + ", prefix " + item.prefix + ", namespaceURI " +
                  item.namespaceURI);
            trace("leaf: localName " + leaf.localName + ", prefix [" + leaf.prefix + "], namespaceURI " +
                  leaf.namespaceURI);
            trace("from leaf: prefix [] " + leaf.getNamespaceForPrefix("") + ", prefix p " +
                  leaf.getNamespaceForPrefix("p") + ", prefix q " + leaf.getNamespaceForPrefix("q") + ", u1 " +
                  leaf.getPrefixForNamespace("u1") + ", u0 [" + leaf.getPrefixForNamespace("u0") + "]");
            trace("without a name: localName " + element(null).localName + ", prefix " + element(null).prefix);
            item.attributes["xmlns:p"] = "u2";
            trace("redeclared on p:item: " + leaf.getNamespaceForPrefix("p") + ", above it " +
                  root.getNamespaceForPrefix("p"));

            // Clones: a shallow one has the name and a copy of the attributes,
            // a deep one a copy of the whole subtree, both unattached.
            var source: XMLNode = new XMLDocument("<r k='v'><s>t</s><u/></r>").firstChild;
            var shallow: XMLNode = source.cloneNode(false);
            var deep: XMLNode = source.cloneNode(true);
            shallow.attributes.k = "w";
            trace("shallow: " + shallow.toString() + ", source still " + source.attributes.k + ", parent " +
                  shallow.parentNode);
            trace("deep: " + deep.toString() + ", children " + order(deep) + ", shared child " +
                  (deep.firstChild == source.firstChild) + ", parent " + deep.parentNode);
            trace("node types " + XMLNodeType.ELEMENT_NODE + " " + XMLNodeType.TEXT_NODE);
        }

        private static function element(name: String): XMLNode {
            return new XMLNode(XMLNodeType.ELEMENT_NODE, name);
        }

        // The children by the sibling links; the links backwards and the
        // child array must agree with them.
        private static function order(n: XMLNode): String {
            var forward: String = "";
            for (var c: XMLNode = n.firstChild; c != null; c = c.nextSibling) forward += c.nodeName;
            var backward: String = "";
            for (c = n.lastChild; c != null; c = c.previousSibling) backward = c.nodeName + backward;
            var array: String = "";
            for each (var k: XMLNode in n.childNodes) array += k.nodeName;
            if (backward != forward || array != forward)
                return forward + " (backwards " + backward + ", array " + array + ")";
            return forward;
        }

        private static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }
    }
}
