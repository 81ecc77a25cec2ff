// A local shared object kept in the newer encoding, played twice: an
// XMLDocument in its data is stored as a document (marker 7 and its text)
// and the same document in a list as a reference to it, so that the second
// play reads back one XMLDocument in both places.
package {
    import vantel.display.Sprite;
    import vantel.net.SharedObject;
    import vantel.xml.XMLDocument;

    public class Main extends Sprite {
        public function Main() {
            var so: SharedObject = SharedObject.getLocal("documents");
            so.objectEncoding = 3;
            var stored: Object = so.data;
            if (stored.doc is XMLDocument) {
                var doc: XMLDocument = stored.doc;
                trace("stored document: " + doc.toString() + ", root " + doc.firstChild.nodeName + ", k " +
                      doc.firstChild.attributes.k);
                trace("  the list holds the same document: " + (stored.list[0] === doc));
            } else {
                trace("stored document: " + stored.doc);
            }
            var made: XMLDocument = new XMLDocument("<d k=\"v\">x</d>");
            so.data.doc = made;
            so.data.list = [made];
            trace("flush: " + so.flush());
        }
    }
}
