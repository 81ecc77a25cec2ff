// XMLDocuments in the newer object encoding (ByteArray.objectEncoding 3):
// a document goes as marker 7 and its text, the same document again as a
// reference to its place in the object table, and marker 7 reads back as
// an XMLDocument of the text (a reference past the table is out of range).
package {
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.xml.XMLDocument;

    public class Main extends Sprite {
        public function Main() {
            var doc: XMLDocument = new XMLDocument("<a b=\"1\">t</a>");
            var bytes: ByteArray = written(doc);
            trace("a document: " + hex(bytes));
            var back: * = bytes.readObject();
            trace("  read: " + describe(back) + " (" + bytes.position + " of " + bytes.length + ")");

            bytes = written([doc, doc, new XMLDocument("<a b=\"1\">t</a>")]);
            trace("one document twice and an equal one: " + hex(bytes));
            var list: Array = bytes.readObject();
            trace("  read: " + describe(list[0]) + ", the second the same object: " + (list[1] === list[0]) +
                  ", the third another: " + (list[2] !== list[0] && list[2] is XMLDocument));

            read("crafted marker 7", [7, 9, 60, 101, 47, 62]);
            read("a reference past the table", [7, 2]);
            read("a text past the end", [7, 21, 60]);
        }

        private function written(value: *): ByteArray {
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 3;
            bytes.writeObject(value);
            bytes.position = 0;
            return bytes;
        }

        private function read(label: String, head: Array): void {
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 3;
            for each (var b: int in head) bytes.writeByte(b);
            bytes.position = 0;
            try {
                trace(label + ": " + describe(bytes.readObject()));
            } catch (e: Error) {
                trace(label + ": error " + e.errorID);
            }
        }

        private function describe(v: *): String {
            if (v is XMLDocument) {
                var d: XMLDocument = v;
                return "XMLDocument " + d.toString() + (d.firstChild ? " root " + d.firstChild.nodeName : "");
            }
            return String(v);
        }

        private function hex(bytes: ByteArray): String {
            var out: Array = [];
            for (var i: uint = 0; i < bytes.length; i++) out.push((bytes[i] < 16 ? "0" : "") + bytes[i].toString(16));
            return out.join(" ");
        }
    }
}
