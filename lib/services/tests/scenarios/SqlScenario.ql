package {
    import vantel.data.SQLConnection;
    import vantel.events.SQLEvent;

    // An asynchronous in-memory connection driven from C++ across the
    // stop of its idle worker.
    public class SqlScenario {
        private static var c: SQLConnection;
        private static var heard: int = 0;

        public static function events(): int {
            return heard;
        }

        public static function openAsync(): Object {
            c = new SQLConnection();
            for each (var type: String in [SQLEvent.OPEN, SQLEvent.BEGIN, SQLEvent.COMMIT])
                c.addEventListener(type, function (e: SQLEvent): void {
                    heard++;
                    trace("event " + e.type);
                });
            c.openAsync();
            return c;
        }

        public static function beginAndCommit(): void {
            c.begin("immediate");
            c.commit();
        }
    }
}
