// The read-only records the SQL database API hands to script: a
// statement's result, and a loaded schema with its tables, views, indices,
// triggers and their columns. The natives make them; script only reads them.
package vantel.data {
    public class SQLResult {
        private var _rowID: Number;
        private var _rowsAffected: uint;
        private var _data: Array;
        private var _complete: Boolean;

        public function SQLResult(data: Array = null, rowsAffected: Number = 0, complete: Boolean = true,
                                  rowID: Number = 0) {
            _data = data;
            _rowsAffected = uint(rowsAffected);
            _complete = complete;
            _rowID = rowID;
        }

        public function get complete(): Boolean {
            return _complete;
        }
        public function get data(): Array {
            return _data;
        }
        public function get rowsAffected(): Number {
            return _rowsAffected;
        }
        public function get lastInsertRowID(): Number {
            return _rowID;
        }
    }

    public class SQLSchema {
        private var _db: String;
        private var _name: String;
        private var _sql: String;

        public function SQLSchema(database: String, name: String, sql: String) {
            _db = database;
            _name = name;
            _sql = sql;
        }

        public function get database(): String {
            return _db;
        }
        public function get name(): String {
            return _name;
        }
        public function get sql(): String {
            return _sql;
        }
    }

    public class SQLTableSchema extends SQLSchema {
        private var _columns: Array;

        public function SQLTableSchema(database: String, name: String, sql: String, columns: Array) {
            super(database, name, sql);
            _columns = columns == null ? new Array() : columns;
        }

        public function get columns(): Array {
            return _columns;
        }
    }

    public class SQLViewSchema extends SQLTableSchema {
        public function SQLViewSchema(database: String, name: String, sql: String, columns: Array) {
            super(database, name, sql, columns);
        }
    }

    public class SQLIndexSchema extends SQLSchema {
        private var _table: String;

        public function SQLIndexSchema(database: String, name: String, sql: String, table: String) {
            super(database, name, sql);
            _table = table;
        }

        public function get table(): String {
            return _table;
        }
    }

    public class SQLTriggerSchema extends SQLSchema {
        private var _table: String;

        public function SQLTriggerSchema(database: String, name: String, sql: String, table: String) {
            super(database, name, sql);
            _table = table;
        }

        public function get table(): String {
            return _table;
        }
    }

    public class SQLSchemaResult {
        private var _indices: Array;
        private var _tables: Array;
        private var _triggers: Array;
        private var _views: Array;

        public function SQLSchemaResult(tables: Array, views: Array, indices: Array, triggers: Array) {
            _tables = tables == null ? new Array() : tables;
            _views = views == null ? new Array() : views;
            _indices = indices == null ? new Array() : indices;
            _triggers = triggers == null ? new Array() : triggers;
        }

        public function get indices(): Array {
            return _indices;
        }
        public function get tables(): Array {
            return _tables;
        }
        public function get triggers(): Array {
            return _triggers;
        }
        public function get views(): Array {
            return _views;
        }
    }

    public class SQLColumnSchema {
        private var _name: String;
        private var _primaryKey: Boolean;
        private var _allowNull: Boolean;
        private var _autoInc: Boolean;
        private var _dataType: String;
        private var _collSeq: String;

        public function SQLColumnSchema(name: String, primaryKey: Boolean, allowNull: Boolean,
                                        autoIncrement: Boolean, dataType: String, defaultCollationType: String) {
            _name = name;
            _primaryKey = primaryKey;
            _allowNull = allowNull;
            _autoInc = autoIncrement;
            _dataType = dataType;
            _collSeq = defaultCollationType;
        }

        public function get allowNull(): Boolean {
            return _allowNull;
        }
        public function get autoIncrement(): Boolean {
            return _autoInc;
        }
        public function get defaultCollationType(): String {
            return _collSeq;
        }
        public function get dataType(): String {
            return _dataType;
        }
        public function get name(): String {
            return _name;
        }
        public function get primaryKey(): Boolean {
            return _primaryKey;
        }
    }
}
