// Statements over a synchronous in-memory connection: pages of rows by
// prefetch and next, parameters by name and by position with the two
// mismatch details, row counts and ids, long column names, typed values
// back (dates with milliseconds, objects, a 64-bit integer in a text
// column, a blob that holds no object value), the result queue, the update
// events while somebody listens, a result listener's throw reaching the
// caller of execute, and the checks of the script half.
package {
    import vantel.data.SQLConnection;
    import vantel.data.SQLResult;
    import vantel.data.SQLStatement;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.events.SQLEvent;
    import vantel.events.SQLUpdateEvent;

    public class Main extends Sprite {
        private var c: SQLConnection = new SQLConnection();

        public function Main() {
            c.open();
            run("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)");
            for (var i: int = 1; i <= 5; i++) run("INSERT INTO t (name, n) VALUES ('r" + i + "', " + (i * 10) + ")");

            var s: SQLStatement = statement("SELECT name FROM t ORDER BY id");
            s.execute(0);
            show("prefetch 0", s.getResult());
            s.execute(3);
            show("prefetch 3", s.getResult());
            trace("  executing " + s.executing);
            attempt("text, same value", function (): void { s.text = "SELECT name FROM t ORDER BY id"; });
            attempt("text, other value", function (): void { s.text = "SELECT 1"; });
            attempt("execute while executing", function (): void { s.execute(); });
            s.next(-1);
            show("next -1", s.getResult());
            attempt("next after complete", function (): void { s.next(); });
            attempt("cancel idle", function (): void { s.cancel(); });

            s = statement("SELECT name FROM t WHERE n = :a OR n = :b");
            s.parameters[":a"] = 20;
            attempt("two parameters, one value", function (): void { s.execute(); });
            s.parameters[":c"] = 40;
            attempt("an unknown name", function (): void { s.execute(); });
            delete s.parameters[":c"];
            s.parameters[":b"] = 40;
            s.execute();
            show("by name", s.getResult());
            s = statement("SELECT name FROM t WHERE n = ? OR n = ?");
            s.parameters[1] = 50;
            s.parameters[0] = 10;
            s.execute();
            show("by position", s.getResult());

            s = statement("INSERT INTO t (name, n) VALUES ('six', 60)");
            s.execute();
            show("insert", s.getResult());
            s = statement("UPDATE t SET n = n + 1 WHERE n > 30");
            s.execute();
            show("update", s.getResult());
            s = statement("SELECT count(*) AS k FROM t");
            s.execute();
            show("select", s.getResult());

            c.columnNameStyle = "long";
            s = statement("SELECT t.name FROM t WHERE id = 1");
            s.execute();
            show("long style", s.getResult());
            c.columnNameStyle = "default";

            run("CREATE TABLE v (d DATE, o OBJECT, s STRING, b BLOB, f BOOLEAN)");
            s = statement("INSERT INTO v VALUES ($d, :o, :s, :b, :f)");
            s.parameters["$d"] = new Date(2024, 1, 29, 13, 45, 7, 5);
            s.parameters[":o"] = {list: [1, "two", {three: 3}], flag: true};
            s.parameters[":s"] = null;
            s.parameters[":b"] = null;
            s.parameters[":f"] = true;
            s.execute();
            run("INSERT INTO v (s, b) VALUES (9007199254740993, X'0A0B0C0D')");
            s = statement("SELECT * FROM v ORDER BY rowid");
            s.execute();
            var rows: Array = s.getResult().data;
            var d: Date = rows[0].d;
            trace("date: a Date " + (d is Date) + ", " + d.getFullYear() + "-" + (d.getMonth() + 1) + "-" + d.getDate() +
                  " " + d.getHours() + ":" + d.getMinutes() + ":" + d.getSeconds() + "." + d.getMilliseconds());
            trace("object: " + rows[0].o.list[1] + " " + rows[0].o.list[2].three + " " + rows[0].o.flag + ", boolean " +
                  rows[0].f);
            trace("64-bit in a text column: " + rows[1].s + " (" + typeof rows[1].s + ")");
            trace("a blob that is no object value: 'b' in row " + ("b" in rows[1]));

            s = statement("SELECT 1 AS one");
            s.execute();
            s.text = "SELECT 2 AS two";
            s.execute();
            trace("getResult: " + s.getResult().data[0].two + " then " + s.getResult().data[0].one + " then " +
                  s.getResult());

            s = statement("SELECT 1\r\nAS one");
            trace("CRLF: " + escape(s.text));
            s.execute();
            s.text = "SELECT 3 AS three";
            s.execute();
            trace("after a change: " + s.text);
            s.text = "SELECT 4 AS four;";
            s.execute();
            trace("complete text: " + s.text);

            var idle: SQLStatement = new SQLStatement();
            attempt("execute, no text", function (): void { idle.execute(); });
            idle.text = "SELECT 1";
            attempt("execute, no connection", function (): void { idle.execute(); });
            var closed: SQLConnection = new SQLConnection();
            idle.sqlConnection = closed;
            attempt("execute, closed connection", function (): void { idle.execute(); });
            attempt("text null", function (): void { idle.text = null; });
            attempt("a syntax error", function (): void { statement("SELEC 1").execute(); });
            // A result listener's throw reaches the caller of execute; the
            // result stays queued and the statement is idle again.
            var throwing: SQLStatement = statement("SELECT 5 AS five");
            throwing.addEventListener(SQLEvent.RESULT, function (e: SQLEvent): void {
                throw new Error("thrown by the result listener");
            });
            attempt("result listener throws", function (): void { throwing.execute(); });
            trace("  executing " + throwing.executing + ", result " + throwing.getResult().data[0].five);

            var onUpdate: Function = function (e: SQLUpdateEvent): void {
                trace("  " + e.type + " " + e.table + " " + e.rowID);
            };
            c.addEventListener(SQLUpdateEvent.INSERT, onUpdate);
            c.addEventListener(SQLUpdateEvent.UPDATE, onUpdate);
            c.addEventListener(SQLUpdateEvent.DELETE, onUpdate);
            // Neither a listener added twice nor the removal of one never
            // added makes the connection deaf.
            c.addEventListener(SQLUpdateEvent.INSERT, onUpdate);
            var never: Function = function (e: SQLUpdateEvent): void { trace("  never added"); };
            c.removeEventListener(SQLUpdateEvent.INSERT, never);
            c.removeEventListener(SQLUpdateEvent.UPDATE, never);
            c.removeEventListener(SQLUpdateEvent.DELETE, never);
            c.removeEventListener(SQLUpdateEvent.DELETE, never);
            trace("listening:");
            run("INSERT INTO t (name, n) VALUES ('seven', 70)");
            run("UPDATE t SET n = 0 WHERE id = 2");
            run("DELETE FROM t WHERE id = 3");
            c.removeEventListener(SQLUpdateEvent.INSERT, onUpdate);
            c.removeEventListener(SQLUpdateEvent.UPDATE, onUpdate);
            c.removeEventListener(SQLUpdateEvent.DELETE, onUpdate);
            trace("not listening:");
            run("DELETE FROM t WHERE id = 4");
            c.close();
        }

        private function statement(text: String): SQLStatement {
            var s: SQLStatement = new SQLStatement();
            s.sqlConnection = c;
            s.text = text;
            return s;
        }

        private function run(text: String): void {
            statement(text).execute();
        }

        private static function show(what: String, r: SQLResult): void {
            var names: Array = [];
            if (r.data != null)
                for each (var row: Object in r.data)
                    for (var key: String in row) names.push(key + "=" + row[key]);
            trace(what + ": data " + (r.data == null ? "null" : "[" + names.join(" ") + "]") + ", complete " +
                  r.complete + ", rowsAffected " + r.rowsAffected + ", lastInsertRowID " + r.lastInsertRowID);
        }

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": passed");
            } catch (e: SQLError) {
                trace(what + ": SQLError " + e.errorID + " detail " + e.detailID + " details '" + e.details +
                      "' arguments [" + e.detailArguments.join("|") + "]");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
