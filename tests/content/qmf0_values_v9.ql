// Content of version 9 reading and writing with ByteArray.objectEncoding 0:
// the newer encoding's vector and dictionary markers after a switch marker
// are out of range, the values before them read as usual, and a Dictionary
// goes as a plain object.
package {
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.utils.Dictionary;

    public class Main extends Sprite {
        public function Main() {
            read("a vector of int", [17, 13, 5, 0, 0, 0, 0, 0, 0, 0, 0, 7]);
            read("a vector of objects", [17, 16, 1, 0, 1]);
            read("a dictionary", [17, 17, 1, 0]);
            read("an integer", [17, 4, 5]);
            var dictionary: Dictionary = new Dictionary();
            dictionary.k = 1;
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 0;
            bytes.writeObject(dictionary);
            var hex: Array = [];
            for (var i: uint = 0; i < bytes.length; i++) hex.push((bytes[i] < 16 ? "0" : "") + bytes[i].toString(16));
            trace("a dictionary written: " + hex.join(" "));
        }

        private function read(label: String, head: Array): void {
            var bytes: ByteArray = new ByteArray();
            bytes.objectEncoding = 0;
            for each (var b: int in head) bytes.writeByte(b);
            bytes.position = 0;
            try {
                trace(label + ": " + bytes.readObject());
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " at " + bytes.position);
            }
        }
    }
}
