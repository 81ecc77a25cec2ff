// --asset CLASS=FILE with a file that is no image or sound: its bytes
// become a binary symbol, so the ByteArray subclass linked to it starts
// with them, each instance its own copy; a subclass linked to nothing
// starts empty.
package {
    import vantel.utils.ByteArray;

    public class Blob extends ByteArray {}
    public class Unlinked extends ByteArray {}
}

package {
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            show("Blob", new Blob());
            show("Unlinked", new Unlinked());
            var again: ByteArray = new Blob();
            again[0] = 0x21;
            again.position = again.length;
            again.writeByte(0x21);
            trace("a Blob written to: " + again.length + " bytes from " + again[0].toString(16) +
                  ", a new one still " + new Blob().length + " from " + new Blob()[0].toString(16));
        }

        private static function show(name: String, bytes: ByteArray): void {
            var hex: Array = [];
            for (var i: int = 0; i < bytes.length; i++) hex.push((bytes[i] < 16 ? "0" : "") + bytes[i].toString(16));
            trace(name + ": " + bytes.length + " bytes [" + hex.join(" ") + "], position " + bytes.position);
        }
    }
}
