// Synchronous connections to database files of the application's storage
// folder, which sql_files_check.py prepared and reads back with sqlite3:
// new files (1024- and 4096-byte pages), an existing file, a key on a
// plain file (3125, detail 1011), a missing folder (3125, detail 1001), a
// reference that is no File (3113), a transaction left open at close, a
// file attached with a key and one that cannot be attached (detail 2201),
// re-encryption of a keyed file and of a plain one (3143).
package {
    import vantel.data.SQLConnection;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var dir: File;

        public function Main() {
            dir = File.applicationStorageDirectory;
            trace("storage folder exists " + dir.exists + ", new1024.db exists " + dir.resolvePath("new1024.db").exists);
            var c: SQLConnection = new SQLConnection();
            step("new 1024", function (): void { c.open(dir.resolvePath("new1024.db"), "create", false, 1024); });
            trace("  pageSize " + c.pageSize);
            c.close();
            step("new 4096", function (): void { c.open(dir.resolvePath("sub/../new4096.db"), "create", false, 4096); });
            trace("  pageSize " + c.pageSize);
            c.close();
            step("existing", function (): void { c.open(dir.resolvePath("existing.db"), "update"); });
            c.close();
            step("existing read", function (): void { c.open(dir.resolvePath("existing.db"), "read"); });
            c.close();
            step("plain file with a key", function (): void {
                c.open(dir.resolvePath("existing.db"), "update", false, 1024, key(0));
            });
            step("missing folder", function (): void { c.open(dir.resolvePath("missing/x.db")); });
            step("not a File", function (): void { c.open({nativePath: dir.nativePath + "/x.db"}); });
            trace("  connected " + c.connected);

            step("transaction left open", function (): void {
                c.open(dir.resolvePath("stats.db"), "update");
                c.begin("immediate");
                c.analyze();
            });
            trace("  inTransaction " + c.inTransaction);
            c.close();

            step("attach keyed", function (): void {
                c.open(dir.resolvePath("main.db"));
                c.attach("k", dir.resolvePath("keyed.db"), null, key(0));
                c.detach("k");
            });
            step("attach missing folder", function (): void { c.attach("m", dir.resolvePath("missing/y.db")); });
            step("reencrypt plain", function (): void { c.reencrypt(key(0)); });
            c.close();

            step("reencrypt keyed", function (): void {
                c.open(dir.resolvePath("rekeyed.db"), "create", false, 1024, key(0));
                c.reencrypt(key(100));
            });
            c.close();
            step("reopen with the old key", function (): void {
                c.open(dir.resolvePath("rekeyed.db"), "update", false, 1024, key(0));
            });
            step("reopen with the new key", function (): void {
                c.open(dir.resolvePath("rekeyed.db"), "update", false, 1024, key(100));
            });
            c.close();
        }

        // 16 bytes from first on.
        private static function key(first: int): ByteArray {
            var bytes: ByteArray = new ByteArray();
            for (var i: int = 0; i < 16; i++) bytes.writeByte(first + i);
            return bytes;
        }

        private static function step(what: String, f: Function): void {
            try {
                f();
                trace(what + ": passed");
            } catch (e: SQLError) {
                trace(what + ": SQLError " + e.errorID + " operation " + e.operation + " detail " + e.detailID +
                      " details '" + e.details + "' arguments [" + e.detailArguments.join("|") + "]");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID);
            }
        }
    }
}
