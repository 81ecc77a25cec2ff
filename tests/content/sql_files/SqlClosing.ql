// The player closes while an asynchronous connection still has requests
// queued behind a long compaction: none of them is delivered, and the
// database file is closed (the check writes to it with sqlite3 afterwards).
package {
    import vantel.data.SQLConnection;
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.SQLEvent;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            var c: SQLConnection = new SQLConnection();
            for each (var type: String in [SQLEvent.COMPACT, SQLEvent.ANALYZE, SQLEvent.CLOSE])
                c.addEventListener(type, function (e: SQLEvent): void { trace("delivered " + e.type); });
            c.addEventListener(SQLEvent.OPEN, function (e: SQLEvent): void {
                // The compaction of the large file keeps the worker busy
                // while the player closes.
                c.compact();
                for (var i: int = 0; i < 50; i++) c.analyze();
                trace("queued, exiting");
                NativeApplication.nativeApplication.exit(0);
            });
            c.openAsync(File.applicationStorageDirectory.resolvePath("closing.db"));
        }
    }
}
