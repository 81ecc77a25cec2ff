package {
    import vantel.data.SQLConnection;
    import vantel.data.SQLSchemaResult;
    import vantel.data.SQLStatement;
    import vantel.data.SQLTableSchema;
    import vantel.events.SQLErrorEvent;
    import vantel.events.SQLEvent;

    // An asynchronous in-memory connection driven from C++: across the stop
    // of its idle worker, through a large select and a large schema, and
    // with statements script lets go while their jobs run.
    public class SqlScenario {
        private static var c: SQLConnection;
        private static var heard: int = 0;
        private static var rows: Array = null;
        private static var schema: SQLSchemaResult = null;
        private static var slow: SQLStatement = null;
        private static var quick: SQLStatement = null;
        private static var outcomes: Array = [];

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

        private static function statement(text: String): SQLStatement {
            var s: SQLStatement = new SQLStatement();
            s.sqlConnection = c;
            s.text = text;
            return s;
        }

        // 20,000 rows of an integer and a ten-character label, then all of
        // them selected; the statements that make them are not kept.
        public static function selectRows(): Object {
            statement("CREATE TABLE t (id INTEGER, label TEXT)").execute();
            statement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) " +
                      "INSERT INTO t SELECT i, printf('row%07d', i) FROM n").execute();
            var s: SQLStatement = statement("SELECT id, label FROM t ORDER BY id");
            s.addEventListener(SQLEvent.RESULT, function (e: SQLEvent): void {
                rows = SQLStatement(e.target).getResult().data;
            });
            s.execute();
            return s;
        }

        // The number of rows when every one arrived whole and in order; -1
        // before the result, else the position of the first wrong row
        // negated and less one.
        public static function rowsInOrder(): int {
            if (rows == null)
                return -1;
            for (var i: int = 0; i < rows.length; i++) {
                var label: String = "row" + ("0000000" + (i + 1)).substr(-7);
                if (rows[i].id != i + 1 || rows[i].label != label)
                    return -2 - i;
            }
            return rows.length;
        }

        // Tables s000 to s(count - 1), then the schema of their database.
        public static function loadTables(count: int): void {
            for (var i: int = 0; i < count; i++)
                statement("CREATE TABLE " + tableName(i) + " (a INTEGER, b TEXT)").execute();
            c.addEventListener(SQLEvent.SCHEMA, function (e: SQLEvent): void {
                schema = c.getSchemaResult();
            });
            c.loadSchema(SQLTableSchema, null, "main", false);
        }

        // The same with the tables' columns, which takes a while; the
        // outcome is "tables N" or "error N".
        private static var schemaOutcome: String = "";

        public static function loadTablesWithColumns(count: int): void {
            for (var i: int = 0; i < count; i++)
                statement("CREATE TABLE " + tableName(i) + " (a INTEGER, b TEXT)").execute();
            c.addEventListener(SQLEvent.SCHEMA, function (e: SQLEvent): void {
                schemaOutcome = "tables " + c.getSchemaResult().tables.length;
            });
            c.addEventListener(SQLErrorEvent.ERROR, function (e: SQLErrorEvent): void {
                schemaOutcome = "error " + e.error.errorID;
            });
            c.loadSchema(SQLTableSchema, null, "main", true);
        }

        public static function reloadSchema(): void {
            schemaOutcome = "";
            c.loadSchema(SQLTableSchema, null, "main", true);
        }

        public static function cancel(): void {
            c.cancel();
        }

        public static function schemaOutcomeText(): String {
            return schemaOutcome;
        }

        // Whether getSchemaResult has a result to give.
        public static function schemaLeft(): Boolean {
            return c.getSchemaResult() != null;
        }

        public static function tableName(i: int): String {
            return "s" + ("000" + i).substr(-4);
        }

        // The number of tables when they came back in order, -1 before the
        // result, -2 for a wrong one.
        public static function tablesInOrder(): int {
            if (schema == null)
                return -1;
            for (var i: int = 0; i < schema.tables.length; i++)
                if (SQLTableSchema(schema.tables[i]).name != tableName(i))
                    return -2;
            return schema.tables.length;
        }

        // A select that runs for a while, then a quick one queued behind it;
        // each records its outcome. C++ takes the statements, then lets
        // script forget them.
        public static function slowThenQuick(): void {
            slow = statement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n " +
                             "WHERE i < 4000000) SELECT count(*) AS k FROM n");
            quick = statement("SELECT 1 AS k");
            slow.addEventListener(SQLEvent.RESULT, onOutcome);
            quick.addEventListener(SQLEvent.RESULT, onOutcome);
            slow.execute();
            quick.execute();
        }

        // A select whose listener is a closure made inside a for each over
        // the statements, beside a closure that listens on the connection
        // (which lives on, and with it the scope both closures share); the
        // loop's variable is cleared once done. C++ takes the statement,
        // then lets script forget it.
        public static function quickInLoop(): void {
            quick = statement("SELECT 2 AS k");
            for each (var s: SQLStatement in [quick])
                s.addEventListener(SQLEvent.RESULT, function (e: SQLEvent): void {
                    outcomes.push(SQLStatement(e.target).getResult().data[0].k);
                });
            for each (var type: String in [SQLEvent.COMMIT])
                c.addEventListener(type, function (e: SQLEvent): void {});
            quick.execute();
            s = null;
        }

        private static function onOutcome(e: SQLEvent): void {
            outcomes.push(SQLStatement(e.target).getResult().data[0].k);
        }

        public static function slowStatement(): Object {
            return slow;
        }

        public static function quickStatement(): Object {
            return quick;
        }

        public static function forgetStatements(): void {
            slow = null;
            quick = null;
        }

        public static function outcomeText(): String {
            return outcomes.join(" ");
        }
    }
}
