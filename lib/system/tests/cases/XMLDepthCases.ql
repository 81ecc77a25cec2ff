package {
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;

    public class XMLDepthCases {
        public static function main(): void {
            // A document nested far deeper than the native stack allows to
            // recurse: parsing is a loop, printing and deep cloning recurse
            // once per level and stop with StackOverflowError.
            var depth: int = 100000;
            var open: Array = [];
            var close: Array = [];
            for (var i: int = 0; i < depth; i++) {
                open.push("<n>");
                close.push("</n>");
            }
            var doc: XMLDocument = new XMLDocument(open.join("") + "x" + close.join(""));
            var n: XMLNode = doc;
            var levels: int = 0;
            while (n.firstChild != null && n.firstChild.nodeType == 1) {
                n = n.firstChild;
                levels++;
            }
            trace(levels, n.firstChild.nodeValue, n.parentNode.parentNode.nodeName);
            try {
                doc.toString();
                trace("printed");
            } catch (e: Error) {
                trace(e.errorID, e is Error);
            }
            try {
                doc.firstChild.cloneNode(true);
                trace("cloned");
            } catch (e: Error) {
                trace(e.errorID, e is Error);
            }
            try {
                n.namespaceURI;
                trace("looked up");
            } catch (e: Error) {
                trace(e.errorID, e is Error);
            }
            // The document is still whole and usable afterwards.
            trace(n.toString(), doc.firstChild.cloneNode(false).toString());
            // One closing tag short: the error, and the document emptied.
            try {
                doc.parseXML(open.join("") + close.join("").substring(4));
            } catch (e: Error) {
                trace(e.errorID, doc.firstChild, doc.toString());
            }
        }
    }
}
