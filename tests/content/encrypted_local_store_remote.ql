// Remote content played on its own runs without the application runtime:
// there is no application id to keep items for, so the store cannot be
// opened (code 3, raised as the table's MemoryError) and nothing is read or
// stored.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            check("setItem", function (): void { EncryptedLocalStore.setItem("k", new ByteArray()); });
            check("getItem", function (): void { EncryptedLocalStore.getItem("k"); });
            check("removeItem", function (): void { EncryptedLocalStore.removeItem("k"); });
            check("reset", function (): void { EncryptedLocalStore.reset(); });
        }

        private static function check(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.message);
            }
        }
    }
}
