// The encrypted local store from application content: an absent name reads
// null; the argument checks before any native (2085 for an empty name, 2007
// naming "name" or "data"); a zero-length item reads null; a set replaces
// the item; the bytes come back whole at position 0 in a new array; remove
// of an absent name passes; reset empties the store; names are data (a
// name with path characters is one more item); an item bound to the
// application's digest reads back under the same digest; from API level 21
// the store's folder is under the application's support folder.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.display.Sprite;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            trace("isSupported " + EncryptedLocalStore.isSupported);
            trace("never stored: " + EncryptedLocalStore.getItem("never stored"));
            check("setItem empty name", function (): void { EncryptedLocalStore.setItem("", bytes("x")); });
            check("setItem null name", function (): void { EncryptedLocalStore.setItem(null, bytes("x")); });
            check("setItem null data", function (): void { EncryptedLocalStore.setItem("k", null); });
            check("getItem empty name", function (): void { EncryptedLocalStore.getItem(""); });
            check("removeItem null name", function (): void { EncryptedLocalStore.removeItem(null); });
            trace("after refused calls: " + EncryptedLocalStore.getItem("k"));

            EncryptedLocalStore.setItem("empty", new ByteArray());
            trace("zero-length item: " + EncryptedLocalStore.getItem("empty"));

            EncryptedLocalStore.setItem("k", bytes("first value"));
            EncryptedLocalStore.setItem("k", bytes("second"));
            show("k");

            var all: ByteArray = new ByteArray();
            for (var i: int = 0; i < 256; i++)
                all.writeByte(i);
            EncryptedLocalStore.setItem("all bytes", all);
            var back: ByteArray = EncryptedLocalStore.getItem("all bytes");
            var same: Boolean = back.length == 256;
            for (i = 0; i < 256 && same; i++)
                same = back[i] == i;
            trace("all bytes: length " + back.length + ", position " + back.position + ", same " + same +
                  ", a new array " + (back != all));

            EncryptedLocalStore.setItem("../../a/b", bytes("path-like name"));
            show("../../a/b");
            show("a/b");

            EncryptedLocalStore.removeItem("not there");
            trace("removed an absent name");
            EncryptedLocalStore.removeItem("k");
            trace("k after remove: " + EncryptedLocalStore.getItem("k"));

            EncryptedLocalStore.setItem("bound", bytes("bound to this digest"), true);
            show("bound");

            EncryptedLocalStore.reset();
            for each (var name: String in ["all bytes", "../../a/b", "bound", "empty"])
                trace("after reset " + name + ": " + EncryptedLocalStore.getItem(name));
            EncryptedLocalStore.reset();
            trace("reset of an empty store passes");

            // The storage folder is "ID/Local Store" in the support folder; as a
            // sandboxed file it has no parent, as a plain path it has.
            var support: File = new File(File.applicationStorageDirectory.nativePath).parent.parent;
            trace("folder: application support " + support.resolvePath("dev.nimbra.testapp/ELS").exists +
                  ", runtime data " + support.resolvePath("Corvane/Nimbra/ELS").exists);
        }

        private static function bytes(text: String): ByteArray {
            var b: ByteArray = new ByteArray();
            b.writeUTFBytes(text);
            return b;
        }

        private static function show(name: String): void {
            var b: ByteArray = EncryptedLocalStore.getItem(name);
            trace(name + ": " + (b == null ? "null" : "'" + b.readUTFBytes(b.length) + "'"));
        }

        private static function check(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message);
            }
        }
    }
}
