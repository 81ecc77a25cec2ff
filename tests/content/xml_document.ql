// The legacy XML document in content: parsing with and without white
// space, the errors a parse raises and the emptied document it leaves,
// declarations, the id map across parses, and text that prints escaped.
// A second parse in a later frame replaces the tree the first one built.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var doc: XMLDocument;
        private var first: XMLNode;

        public function Main() {
            var d: XMLDocument = parse("<a><b/>t</a>");
            trace("children of a: " + names(d.firstChild));
            trace("ignoreWhite on: " + names(parse("<a> <b/>\n\t</a>", true).firstChild));
            trace("ignoreWhite off: " + names(parse("<a> <b/>\n\t</a>", false).firstChild));
            for each (var bad: String in ["<a>", "</a>", "<a/></b>", "<a></b>", "<a x='1>", "<?x"])
                parse(bad);
            d = parse("<?xml version='1.0'?><!DOCTYPE r><r><s/></q>");
            trace("after the failure: " + d.childNodes.length + " children, firstChild " + d.firstChild +
                  ", xmlDecl " + d.xmlDecl + ", docTypeDecl " + d.docTypeDecl);
            d = parse("<?xml version='1.0'?><?xml encoding='UTF-8'?><r/>");
            trace("two declarations: " + d.xmlDecl);

            var made: XMLDocument = new XMLDocument();
            var text: XMLNode = made.createTextNode("a<b & \"c\"");
            var element: XMLNode = made.createElement("e");
            element.appendChild(text);
            made.appendChild(element);
            trace("text node: " + text.nodeValue + " prints " + text.toString() + ", in " + made.toString());

            doc = new XMLDocument("<r><i id='k'>one</i></r>");
            first = doc.idMap.k;
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                doc.parseXML("<s id='m'>two</s>");
                trace("frame 1: " + doc.toString() + ", idMap.k kept " + (doc.idMap.k == first) + " (" +
                      first.firstChild.nodeValue + "), idMap.m " + doc.idMap.m.nodeName);
            } else if (frame == 2) {
                try {
                    doc.parseXML("<t id='n'>");
                } catch (error: Error) {
                    trace("frame 2: " + error.errorID + ", " + doc.childNodes.length + " children, idMap " +
                          doc.idMap.k.nodeName + " " + doc.idMap.m.nodeName + " " + doc.idMap.n);
                }
            }
        }

        // Parses source into a new document; traces the outcome (ok or the
        // error's number), the children, the document's name and its text.
        private static function parse(source: String, ignoreWhite: Boolean = false): XMLDocument {
            var d: XMLDocument = new XMLDocument();
            d.ignoreWhite = ignoreWhite;
            var outcome: String = "ok";
            try {
                d.parseXML(source);
            } catch (e: Error) {
                outcome = e.errorID + " " + (e is TypeError ? "TypeError" : "Error");
            }
            trace(shown(source) + " -> " + outcome + ", " + d.childNodes.length + " children, nodeName [" +
                  d.nodeName + "], " + shown(d.toString()));
            return d;
        }

        // The text with its line feeds and tabs written out.
        private static function shown(text: String): String {
            return text.split("\n").join("\\n").split("\t").join("\\t");
        }

        private static function names(n: XMLNode): String {
            var s: Array = [];
            for (var c: XMLNode = n.firstChild; c != null; c = c.nextSibling)
                s.push(c.nodeType == 1 ? c.nodeName : "'" + shown(c.nodeValue) + "'");
            return s.join(",");
        }
    }
}
