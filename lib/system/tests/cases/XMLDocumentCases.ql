package {
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;

    public class XMLDocumentCases {
        // "ok" or the number of the error the parse raised, and what the
        // document then holds.
        static function parse(source: String, ignoreWhite: Boolean = false): XMLDocument {
            var d: XMLDocument = new XMLDocument();
            d.ignoreWhite = ignoreWhite;
            var outcome: String = "ok";
            try {
                d.parseXML(source);
            } catch (e: Error) {
                outcome = String(e.errorID);
            }
            trace(source, outcome, d.childNodes.length, "[" + d.nodeName + "]", d.toString());
            return d;
        }

        static function names(n: XMLNode): String {
            var s: String = "";
            for (var c: XMLNode = n.firstChild; c != null; c = c.nextSibling)
                s += (c.nodeType == 1 ? c.nodeName : "'" + c.nodeValue + "'") + ",";
            return s;
        }

        public static function main(): void {
            var d: XMLDocument = parse("<a><b/>t</a>");
            var a: XMLNode = d.firstChild;
            trace(a.nodeName, names(a), a.firstChild.hasChildNodes(), a.lastChild.nodeType, a.parentNode == d);

            // White space before tokens.
            trace(names(parse("<a>  <b/>  </a>", true).firstChild));
            trace(names(parse("<a>  <b/>  </a>", false).firstChild));
            trace(names(parse("  <a>  x  </a>", true).firstChild));

            // Errors, and the emptied document each leaves behind.
            var bad: Array = ["<a>", "</a>", "<a/></b>", "<a></b>", "<a x='1>", "<?x", "<a b/>",
                "<![CDATA[x", "<!-- x", "<!DOCTYPE r", "<?xml v", "<a x='1<2'/>"];
            for each (var source: String in bad) parse(source);
            d = parse("<?xml version='1.0'?><!DOCTYPE r><r></s>");
            trace(d.xmlDecl, d.docTypeDecl, d.nodeType, d.nodeValue, d.firstChild, d.lastChild);

            // Declarations: two accumulate; the document type is kept whole.
            d = parse("<?xml version='1.0'?><?xml encoding='x'?><!DOCTYPE r [<!ENTITY e 'v'>]><r/>");
            trace(d.xmlDecl, "|", d.docTypeDecl);
            // Comments and instructions are dropped, CDATA becomes text.
            d = parse("<r><!--c--><?pi x?><![CDATA[<&>]]>&lt;&#65;</r>");
            trace(names(d.firstChild), d.firstChild.firstChild.nodeType);

            // Attributes: decoded, in document order, the tag's object itself.
            // (Several attributes print in the order of the object's
            // properties, which nothing fixes: only one is printed.)
            d = new XMLDocument("<r a='1' b=\"x&amp;y\"c='&quot;' a='2'/><s q='&lt;&#x3E;'/>");
            var attrs: Object = d.firstChild.attributes;
            trace(attrs.a, attrs.b, attrs.c, d.lastChild.toString());

            // idMap keeps earlier parses; a second parse replaces the tree.
            d = new XMLDocument("<r><i id='k'>1</i></r>");
            var first: XMLNode = d.idMap.k;
            var kids: Array = d.childNodes;
            d.parseXML("<s id='m'/>");
            trace(d.idMap.k == first, first.firstChild.nodeValue, d.idMap.m.nodeName, d.toString(),
                kids == d.childNodes, kids.length, kids[0].nodeName);
            try {
                d.parseXML("<broken>");
            } catch (e: Error) {
                trace("failed", e.errorID, d.childNodes.length, kids.length, d.idMap.m.nodeName);
            }

            // A new document, and one from its constructor's source.
            trace(new XMLDocument().toString(), new XMLDocument().nodeName, new XMLDocument("<x/>").toString());
            var made: XMLDocument = new XMLDocument();
            var e1: XMLNode = made.createElement("e");
            var t1: XMLNode = made.createTextNode("a<b & \"c\"");
            trace(e1.nodeType, e1.nodeName, e1.parentNode, t1.nodeType, t1.nodeValue, t1.toString());
            made.appendChild(e1);
            e1.appendChild(t1);
            e1.attributes.q = "it's";
            trace(made.toString());
        }
    }
}
