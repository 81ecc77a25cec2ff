// An item bound to the application's digest, played twice: the first play
// finds nothing, stores the item bound and reads it back under the same
// digest; the second plays a changed root content file of the same
// application, whose digest differs: the bound item raises the
// IllegalOperationError of code 7, while an unbound item still reads.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            try {
                var found: ByteArray = EncryptedLocalStore.getItem("bound");
                trace("bound: " + (found == null ? "absent" : found.readUTFBytes(found.length)));
                if (found == null) {
                    EncryptedLocalStore.setItem("bound", bytes("only for this digest"), true);
                    EncryptedLocalStore.setItem("free", bytes("for any digest"));
                    found = EncryptedLocalStore.getItem("bound");
                    trace("stored bound, read back: " + found.readUTFBytes(found.length));
                }
            } catch (e: Error) {
                trace("bound: " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message);
            }
            var free: ByteArray = EncryptedLocalStore.getItem("free");
            trace("free: " + free.readUTFBytes(free.length));
        }

        private static function bytes(text: String): ByteArray {
            var b: ByteArray = new ByteArray();
            b.writeUTFBytes(text);
            return b;
        }
    }
}
