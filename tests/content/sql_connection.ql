// A synchronous connection to an in-memory database from application
// content: the checks before each request in their order (3104, 3102,
// 3140, 3141, 3114, 3139, 3101, 3105, 2007, 3111, 3112, 3103), the page
// sizes the check lets through, the events of each request, a begin inside
// an open transaction sending nothing, the generated savepoint names and
// their stack, a savepoint name holding SQL that stays one name, the
// column-name styles, a listener's throw reaching the request's caller, a cancel
// (nothing outside a transaction, the rollback inside one), and a failed
// request thrown as an SQLError.
package {
    import vantel.data.SQLColumnNameStyle;
    import vantel.data.SQLConnection;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.events.Event;
    import vantel.events.SQLEvent;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var c: SQLConnection;

        public function Main() {
            c = new SQLConnection();
            for each (var type: String in [SQLEvent.OPEN, SQLEvent.CLOSE, SQLEvent.BEGIN, SQLEvent.COMMIT,
                                           SQLEvent.ROLLBACK, SQLEvent.SET_SAVEPOINT, SQLEvent.RELEASE_SAVEPOINT,
                                           SQLEvent.ROLLBACK_TO_SAVEPOINT, SQLEvent.DETACH, SQLEvent.CANCEL])
                c.addEventListener(type, onEvent);

            trace("closed: connected " + c.connected + ", style " + c.columnNameStyle + ", lastInsertRowID " +
                  c.lastInsertRowID + ", pageSize " + c.pageSize + ", inTransaction " + c.inTransaction);
            check("begin closed", function (): void { c.begin(); });
            check("columnNameStyle set closed", function (): void { c.columnNameStyle = "short"; });
            check("attach empty closed", function (): void { c.attach(""); });
            check("detach null closed", function (): void { c.detach(null); });
            check("open 15-byte key", function (): void { c.open(null, "create", false, 1024, key(15)); });
            check("open 16-byte key, no file", function (): void { c.open(null, "create", false, 1024, key(16)); });
            check("open mode bogus", function (): void { c.open(null, "bogus"); });
            check("open mode null", function (): void { c.open(null, null); });
            check("open read 4096", function (): void { c.open(null, "read", false, 4096); });
            check("open 1028", function (): void { c.open(null, "create", false, 1028); });
            check("open 33000", function (): void { c.open(null, "create", false, 33000); });
            check("close closed", function (): void { c.close(); });

            for each (var size: int in [2000, 520, 1024, 4096]) {
                check("open " + size, function (): void { c.open(null, "create", false, size); });
                trace("  pageSize " + c.pageSize + ", connected " + c.connected);
                if (size != 4096) c.close();
            }
            check("open again", function (): void { c.open(); });
            check("commit without transaction", function (): void { c.commit(); });
            check("rollbackToSavepoint without transaction", function (): void { c.rollbackToSavepoint(); });
            check("reencrypt null", function (): void { c.reencrypt(null); });
            check("reencrypt 15 bytes", function (): void { c.reencrypt(key(15)); });
            check("loadSchema Object", function (): void { c.loadSchema(Object); });
            check("loadSchema 5", function (): void { c.loadSchema(Class(Sprite)); });
            check("begin bogus", function (): void { c.begin("bogus"); });
            check("begin immediate", function (): void { c.begin("immediate"); });
            trace("  inTransaction " + c.inTransaction);
            check("begin bogus inside", function (): void { c.begin("bogus"); });
            check("cacheSize inside", function (): void { c.cacheSize = 100; });
            check("attach inside", function (): void { c.attach("x"); });
            check("compact inside", function (): void { c.compact(); });
            check("commit", function (): void { c.commit(); });
            trace("  inTransaction " + c.inTransaction);
            check("cacheSize 100", function (): void { c.cacheSize = 100; });
            trace("  cacheSize " + c.cacheSize);

            check("setSavepoint", function (): void { c.setSavepoint(); });
            check("setSavepoint", function (): void { c.setSavepoint(); });
            check("releaseSavepoint", function (): void { c.releaseSavepoint(); });
            check("rollbackToSavepoint", function (): void { c.rollbackToSavepoint(); });
            check("releaseSavepoint $nimbra_sp$0", function (): void { c.releaseSavepoint("$nimbra_sp$0"); });
            trace("  inTransaction " + c.inTransaction);
            check("releaseSavepoint, empty stack", function (): void { c.releaseSavepoint(); });
            check("setSavepoint empty", function (): void { c.setSavepoint(""); });

            var sneaky: String = "x\"; ATTACH ':memory:' AS y; --";
            check("setSavepoint " + sneaky, function (): void { c.setSavepoint(sneaky); });
            check("releaseSavepoint " + sneaky, function (): void { c.releaseSavepoint(sneaky); });
            check("detach y", function (): void { c.detach("y"); });

            check("columnNameStyle short", function (): void { c.columnNameStyle = SQLColumnNameStyle.SHORT; });
            trace("  style " + c.columnNameStyle);
            check("columnNameStyle long", function (): void { c.columnNameStyle = "long"; });
            trace("  style " + c.columnNameStyle);
            check("columnNameStyle Short", function (): void { c.columnNameStyle = "Short"; });
            trace("  style " + c.columnNameStyle);
            check("columnNameStyle null", function (): void { c.columnNameStyle = null; });
            trace("open: lastInsertRowID " + c.lastInsertRowID + ", totalChanges " + c.totalChanges +
                  ", autoCompact " + c.autoCompact);

            var thrower: Function = function (e: Event): void {
                throw new Error("thrown by the listener");
            };
            c.addEventListener(SQLEvent.BEGIN, thrower);
            // A listener's throw reaches the caller of the synchronous
            // request; the transaction has begun all the same.
            check("begin, listener throws", function (): void { c.begin("exclusive"); });
            c.removeEventListener(SQLEvent.BEGIN, thrower);
            trace("  inTransaction " + c.inTransaction);
            check("rollback", function (): void { c.rollback(); });
            check("cancel outside a transaction", function (): void { c.cancel(); });
            c.begin("immediate");
            check("cancel inside a transaction", function (): void { c.cancel(); });
            trace("  inTransaction " + c.inTransaction);
            check("close", function (): void { c.close(); });
            trace("closed: connected " + c.connected + ", style " + c.columnNameStyle);

            check("open autoCompact", function (): void { c.open(null, "create", true); });
            trace("  autoCompact " + c.autoCompact);
            c.close();
        }

        private function onEvent(e: SQLEvent): void {
            trace("  event " + e.type + (e.target == c ? "" : " elsewhere"));
        }

        private static function key(length: int): ByteArray {
            var bytes: ByteArray = new ByteArray();
            for (var i: int = 0; i < length; i++) bytes.writeByte(i);
            return bytes;
        }

        private static function check(what: String, f: Function): void {
            try {
                f();
                trace(what + ": passed");
            } catch (e: SQLError) {
                trace(what + ": SQLError " + e.errorID + " operation " + e.operation + " detail " + e.detailID +
                      " details '" + e.details + "' arguments [" + e.detailArguments.join("|") + "]");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
