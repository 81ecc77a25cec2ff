// The encrypted local store's four operations, each tracing what it raised
// (class, id and message) or what it answered, for a native half whose
// backend the test chooses.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class ElsScenario {
        public static function storeClass(): Class {
            return EncryptedLocalStore;
        }

        public static function runAll(): void {
            run("setItem", function (): void { EncryptedLocalStore.setItem("name", data()); });
            run("getItem", function (): void {
                var b: ByteArray = EncryptedLocalStore.getItem("name");
                trace("getItem answered " + (b == null ? "null" : b.length + " bytes at " + b.position));
            });
            run("removeItem", function (): void { EncryptedLocalStore.removeItem("name"); });
            run("reset", function (): void { EncryptedLocalStore.reset(); });
        }

        public static function roundTrip(): void {
            EncryptedLocalStore.setItem("name", data());
            var b: ByteArray = EncryptedLocalStore.getItem("name");
            trace("read back '" + b.readUTFBytes(b.length) + "'");
        }

        // Ends the traces of one step.
        public static function mark(): void {
            trace("--");
        }

        // The checks before any native: names and data.
        public static function argumentChecks(): void {
            run("setItem empty name", function (): void { EncryptedLocalStore.setItem("", data()); });
            run("setItem null name", function (): void { EncryptedLocalStore.setItem(null, data()); });
            run("setItem null data", function (): void { EncryptedLocalStore.setItem("name", null); });
            run("getItem null name", function (): void { EncryptedLocalStore.getItem(null); });
            run("removeItem empty name", function (): void { EncryptedLocalStore.removeItem(""); });
        }

        public static function setBound(): void {
            run("setItem bound", function (): void { EncryptedLocalStore.setItem("name", data(), true); });
        }

        private static function data(): ByteArray {
            var b: ByteArray = new ByteArray();
            b.writeUTFBytes("abc");
            return b;
        }

        private static function run(what: String, f: Function): void {
            try {
                f();
                trace(what + " returned");
            } catch (e: Error) {
                trace(what + " threw " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message);
            }
        }
    }
}
