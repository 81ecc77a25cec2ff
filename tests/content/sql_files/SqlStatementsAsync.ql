// Statements over an asynchronous in-memory connection: 20,000 rows made
// by one statement arrive whole and in order (in batches from the worker),
// update events reach their listeners, responders get their own results
// (two schema requests among them),
// and a cancel with two statements queued fails both with 3118 before one
// "cancel" event (a second cancel makes no second one); the content exits
// when the connection has closed.
package {
    import vantel.data.SQLConnection;
    import vantel.data.SQLResult;
    import vantel.data.SQLSchemaResult;
    import vantel.data.SQLStatement;
    import vantel.data.SQLTableSchema;
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.events.SQLErrorEvent;
    import vantel.events.SQLEvent;
    import vantel.events.SQLUpdateEvent;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var c: SQLConnection = new SQLConnection();

        public function Main() {
            c.addEventListener(SQLEvent.OPEN, onOpen);
            c.addEventListener(SQLEvent.CANCEL, function (e: SQLEvent): void {
                trace("cancel event");
                c.close();
            });
            c.addEventListener(SQLEvent.CLOSE, function (e: SQLEvent): void {
                trace("closed");
                NativeApplication.nativeApplication.exit(0);
            });
            c.openAsync();
        }

        private function statement(text: String): SQLStatement {
            var s: SQLStatement = new SQLStatement();
            s.sqlConnection = c;
            s.text = text;
            s.addEventListener(SQLErrorEvent.ERROR, function (e: SQLErrorEvent): void {
                trace("error " + e.error.errorID + " " + e.error.operation + " for " + text);
            });
            return s;
        }

        private function onOpen(e: SQLEvent): void {
            statement("CREATE TABLE big (i INTEGER, label TEXT)").execute();
            statement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) " +
                      "INSERT INTO big SELECT i, 'row ' || i FROM n").execute();
            var all: SQLStatement = statement("SELECT i, label FROM big ORDER BY i");
            all.addEventListener(SQLEvent.RESULT, function (e: SQLEvent): void {
                var r: SQLResult = all.getResult();
                var inOrder: Boolean = true;
                for (var k: int = 0; k < r.data.length; k++)
                    if (r.data[k].i != k + 1 || r.data[k].label != "row " + (k + 1)) inOrder = false;
                trace("select: " + r.data.length + " rows, in order " + inOrder + ", complete " + r.complete);
            });
            all.execute();
            statement("CREATE TABLE u (a)").execute();
            // Heard from here on: the rows of big made no events.
            c.addEventListener(SQLUpdateEvent.INSERT, function (e: SQLUpdateEvent): void {
                trace("insert event " + e.table + " " + e.rowID);
            });
            statement("INSERT INTO u VALUES (1)").execute();
            statement("SELECT count(*) AS n FROM big").execute(-1, new Responder(function (r: SQLResult): void {
                trace("responder: " + r.data[0].n);
                c.loadSchema(SQLTableSchema, "big", "main", true, new Responder(function (r: SQLSchemaResult): void {
                    trace("schema responder 1: " + r.tables[0].name + " " + r.tables[0].columns.length);
                }));
                c.loadSchema(SQLTableSchema, "u", "main", true, new Responder(function (r: SQLSchemaResult): void {
                    trace("schema responder 2: " + r.tables[0].name + " " + r.tables[0].columns.length);
                    queueAndCancel();
                }));
            }));
        }

        private function queueAndCancel(): void {
            statement("SELECT * FROM big").execute();
            statement("SELECT * FROM u").execute();
            c.cancel();
            c.cancel();
        }
    }
}
