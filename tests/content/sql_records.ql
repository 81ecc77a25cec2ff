// The records and enumerations of the SQL API: a result's defaults, its
// row count taken modulo 2^32 and truncated, a schema result's four
// distinct empty arrays (an array given is kept as it is), a column's
// flags, the constants, and 1063 for a constructor given too few arguments.
package {
    import vantel.data.SQLCollationType;
    import vantel.data.SQLColumnNameStyle;
    import vantel.data.SQLColumnSchema;
    import vantel.data.SQLIndexSchema;
    import vantel.data.SQLMode;
    import vantel.data.SQLResult;
    import vantel.data.SQLSchemaResult;
    import vantel.data.SQLTableSchema;
    import vantel.data.SQLTransactionLockType;
    import vantel.data.SQLViewSchema;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var r: SQLResult = new SQLResult();
            trace("default: data " + r.data + ", rowsAffected " + r.rowsAffected + ", complete " + r.complete +
                  ", lastInsertRowID " + r.lastInsertRowID);
            trace("-1: " + new SQLResult(null, -1).rowsAffected + ", 2.9: " + new SQLResult(null, 2.9).rowsAffected +
                  ", 2^32 + 5: " + new SQLResult(null, 4294967301).rowsAffected);
            var rows: Array = [{a: 1}];
            r = new SQLResult(rows, 3, false, 9007199254740993);
            trace("given: same data " + (r.data == rows) + ", complete " + r.complete + ", lastInsertRowID " +
                  r.lastInsertRowID);

            var s: SQLSchemaResult = new SQLSchemaResult(null, null, null, null);
            trace("schema result: " + s.tables.length + s.views.length + s.indices.length + s.triggers.length +
                  ", distinct " + (s.tables != s.views && s.views != s.indices && s.indices != s.triggers &&
                                   s.tables != s.triggers));
            var tables: Array = [];
            trace("kept: " + (new SQLSchemaResult(tables, null, null, null).tables == tables));

            var column: SQLColumnSchema = new SQLColumnSchema("id", true, false, true, "INTEGER", "binary");
            trace("column " + column.name + ": primaryKey " + column.primaryKey + ", allowNull " + column.allowNull +
                  ", autoIncrement " + column.autoIncrement + ", " + column.dataType + ", " +
                  column.defaultCollationType);
            var view: SQLViewSchema = new SQLViewSchema("main", "v", "CREATE VIEW v AS SELECT 1", null);
            trace("view " + view.database + "." + view.name + ": columns " + view.columns.length + ", a table " +
                  (view is SQLTableSchema));
            trace("index on " + new SQLIndexSchema("main", "i", null, "t").table);

            trace("constants: " + [SQLMode.CREATE, SQLMode.READ, SQLMode.UPDATE, SQLColumnNameStyle.DEFAULT,
                                   SQLColumnNameStyle.LONG, SQLColumnNameStyle.SHORT,
                                   SQLTransactionLockType.DEFERRED, SQLTransactionLockType.EXCLUSIVE,
                                   SQLTransactionLockType.IMMEDIATE, SQLCollationType.BINARY,
                                   SQLCollationType.NO_CASE].join(" "));
            var cls: Class = SQLColumnSchema;
            try {
                new cls("id", true);
                trace("two arguments: taken");
            } catch (e: Error) {
                trace("two arguments: " + e.name + " " + e.errorID);
            }
        }
    }
}
