// Schema queries over a synchronous in-memory connection: none without
// user objects (3115, detail 1010), a table by name with its index and
// trigger, an automatic index without SQL, internal and look-alike names
// left out, column descriptions of a table and a view, a name holding
// quotes that finds nothing, two requests with responders, and the kind
// filter's details.
package {
    import vantel.data.SQLColumnSchema;
    import vantel.data.SQLConnection;
    import vantel.data.SQLIndexSchema;
    import vantel.data.SQLSchema;
    import vantel.data.SQLSchemaResult;
    import vantel.data.SQLStatement;
    import vantel.data.SQLTableSchema;
    import vantel.data.SQLTriggerSchema;
    import vantel.data.SQLViewSchema;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.events.SQLEvent;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var c: SQLConnection = new SQLConnection();

        public function Main() {
            c.open();
            c.addEventListener(SQLEvent.SCHEMA, function (e: SQLEvent): void { trace("  schema event"); });
            load("empty database", null, null);
            run("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE, " +
                "code TEXT UNIQUE, amount REAL DEFAULT 0)");
            run("CREATE INDEX t_name ON t (name)");
            run("CREATE TRIGGER t_stamp AFTER INSERT ON t BEGIN UPDATE t SET amount = 1 WHERE id = new.id; END");
            run("CREATE VIEW v AS SELECT name, amount * 2 AS twice FROM t");
            run("CREATE TABLE mysqlite1 (a)");
            run("CREATE TABLE other (b)");
            load("everything", null, null);
            load("t by name", null, "t");
            load("indices of t", SQLIndexSchema, "t");
            load("views", SQLViewSchema, null);
            load("triggers", SQLTriggerSchema, null);
            load("tables", SQLTableSchema, null);
            load("a quoted name", null, "x' or '1'='1");
            load("a table named like an index", SQLIndexSchema, "other");
            load("no columns", SQLTableSchema, "t", false);
            c.loadSchema(SQLTableSchema, "t", "main", true, new Responder(function (r: SQLSchemaResult): void {
                trace("responder 1: " + names(r.tables));
            }));
            c.loadSchema(SQLViewSchema, "v", "main", true, new Responder(function (r: SQLSchemaResult): void {
                trace("responder 2: " + names(r.views));
            }));
            trace("left for getSchemaResult: " + c.getSchemaResult());
        }

        private function run(text: String): void {
            var s: SQLStatement = new SQLStatement();
            s.sqlConnection = c;
            s.text = text;
            s.execute();
        }

        private function load(what: String, type: Class, name: String, columns: Boolean = true): void {
            try {
                c.loadSchema(type, name, "main", columns);
                var r: SQLSchemaResult = c.getSchemaResult();
                trace(what + ": tables " + names(r.tables) + ", views " + names(r.views) + ", indices " +
                      names(r.indices) + ", triggers " + names(r.triggers));
                for each (var table: SQLTableSchema in r.tables.concat(r.views)) {
                    trace("  " + table.name + (table is SQLViewSchema ? " (view)" : "") + ": " +
                          (table.columns.length == 0 ? "no columns" : ""));
                    for each (var col: SQLColumnSchema in table.columns)
                        trace("    " + col.name + " " + col.dataType + " primaryKey " + col.primaryKey +
                              " allowNull " + col.allowNull + " autoIncrement " + col.autoIncrement + " " +
                              col.defaultCollationType);
                }
                for each (var index: SQLIndexSchema in r.indices)
                    trace("  index " + index.name + " on " + index.table + ", sql " + index.sql);
                for each (var trigger: SQLTriggerSchema in r.triggers)
                    trace("  trigger " + trigger.name + " on " + trigger.table + " in " + trigger.database);
            } catch (e: SQLError) {
                trace(what + ": SQLError " + e.errorID + " detail " + e.detailID + " details '" + e.details +
                      "' arguments [" + e.detailArguments.join("|") + "]");
            }
        }

        private static function names(list: Array): String {
            var out: Array = [];
            for each (var s: SQLSchema in list) out.push(s.name);
            return "[" + out.join(" ") + "]";
        }
    }
}
