package vantel.events {
    // ---- ProgressEvent declaration: written by gen-event-classes.py
    // How far a load has come: the bytes loaded and the total, both stored
    // as they are given.
    public class ProgressEvent extends Event {
        public static const PROGRESS: String = "progress";
        public static const SOCKET_DATA: String = "socketData";
        [API("668")]
        public static const STANDARD_OUTPUT_DATA: String = "standardOutputData";
        [API("668")]
        public static const STANDARD_ERROR_DATA: String = "standardErrorData";
        [API("668")]
        public static const STANDARD_INPUT_PROGRESS: String = "standardInputProgress";

        private var m_bytesLoaded: Number;
        private var m_bytesTotal: Number;

        public function ProgressEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, bytesLoaded: Number = 0, bytesTotal: Number = 0) {
            super(type, bubbles, cancelable);
            m_bytesLoaded = bytesLoaded;
            m_bytesTotal = bytesTotal;
        }
    // ---- End of ProgressEvent declaration

        // ---- ProgressEvent members: written by gen-event-classes.py
        public function get bytesLoaded(): Number {
            return m_bytesLoaded;
        }
        public function set bytesLoaded(value: Number): void {
            m_bytesLoaded = value;
        }
        public function get bytesTotal(): Number {
            return m_bytesTotal;
        }
        public function set bytesTotal(value: Number): void {
            m_bytesTotal = value;
        }

        override public function clone(): Event {
            return new ProgressEvent(type, bubbles, cancelable, m_bytesLoaded, m_bytesTotal);
        }

        override public function toString(): String {
            return formatToString("ProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesLoaded", "bytesTotal");
        }
        // ---- End of ProgressEvent members
    }

    // ---- OutputProgressEvent declaration: written by gen-event-classes.py
    // How far an asynchronous write has come: the bytes still pending and
    // the total, stored as they are given.
    [API("661")]
    public class OutputProgressEvent extends Event {
        public static const OUTPUT_PROGRESS: String = "outputProgress";

        private var m_bytesPending: Number;
        private var m_bytesTotal: Number;

        public function OutputProgressEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, bytesPending: Number = 0, bytesTotal: Number = 0) {
            super(type, bubbles, cancelable);
            m_bytesPending = bytesPending;
            m_bytesTotal = bytesTotal;
        }
    // ---- End of OutputProgressEvent declaration

        // ---- OutputProgressEvent members: written by gen-event-classes.py
        public function get bytesPending(): Number {
            return m_bytesPending;
        }
        public function set bytesPending(value: Number): void {
            m_bytesPending = value;
        }
        public function get bytesTotal(): Number {
            return m_bytesTotal;
        }
        public function set bytesTotal(value: Number): void {
            m_bytesTotal = value;
        }

        override public function clone(): Event {
            return new OutputProgressEvent(type, bubbles, cancelable, m_bytesPending, m_bytesTotal);
        }

        override public function toString(): String {
            return formatToString("OutputProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesPending", "bytesTotal");
        }
        // ---- End of OutputProgressEvent members
    }

    // ---- StatusEvent declaration: written by gen-event-classes.py
    // A status with a code and a level, for example of a sensor.
    public class StatusEvent extends Event {
        public static const STATUS: String = "status";

        private var m_code: String;
        private var m_level: String;

        public function StatusEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, code: String = "", level: String = "") {
            super(type, bubbles, cancelable);
            m_code = code;
            m_level = level;
        }
    // ---- End of StatusEvent declaration

        // ---- StatusEvent members: written by gen-event-classes.py
        public function get code(): String {
            return m_code;
        }
        public function set code(value: String): void {
            m_code = value;
        }
        public function get level(): String {
            return m_level;
        }
        public function set level(value: String): void {
            m_level = value;
        }

        override public function clone(): Event {
            return new StatusEvent(type, bubbles, cancelable, m_code, m_level);
        }

        override public function toString(): String {
            return formatToString("StatusEvent", "type", "bubbles", "cancelable", "eventPhase", "code", "level");
        }
        // ---- End of StatusEvent members
    }

    // ---- SyncEvent declaration: written by gen-event-classes.py
    // The change list of a remote shared object; the list is shared, never
    // copied.
    public class SyncEvent extends Event {
        public static const SYNC: String = "sync";

        private var m_changeList: Array;

        public function SyncEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, changeList: Array = null) {
            super(type, bubbles, cancelable);
            m_changeList = changeList;
        }
    // ---- End of SyncEvent declaration

        // ---- SyncEvent members: written by gen-event-classes.py
        public function get changeList(): Array {
            return m_changeList;
        }
        public function set changeList(value: Array): void {
            m_changeList = value;
        }

        override public function clone(): Event {
            return new SyncEvent(type, bubbles, cancelable, m_changeList);
        }

        override public function toString(): String {
            return formatToString("SyncEvent", "type", "bubbles", "cancelable", "eventPhase", "changeList");
        }
        // ---- End of SyncEvent members
    }

    // ---- SQLEvent declaration: written by gen-event-classes.py
    // The completion of an operation of an SQL connection or statement;
    // the SQL classes read its type from the constant of a given name.
    [API("661")]
    public class SQLEvent extends Event {
        public static const ANALYZE: String = "analyze";
        public static const ATTACH: String = "attach";
        public static const BEGIN: String = "begin";
        public static const CANCEL: String = "cancel";
        public static const COMPACT: String = "compact";
        public static const CLOSE: String = "close";
        public static const COMMIT: String = "commit";
        public static const DEANALYZE: String = "deanalyze";
        public static const DETACH: String = "detach";
        public static const OPEN: String = "open";
        public static const REENCRYPT: String = "reencrypt";
        public static const ROLLBACK: String = "rollback";
        public static const RESULT: String = "result";
        public static const RELEASE_SAVEPOINT: String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT: String = "rollbackToSavepoint";
        public static const SCHEMA: String = "schema";
        public static const SET_SAVEPOINT: String = "setSavepoint";

        public function SQLEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false) {
            super(type, bubbles, cancelable);
        }
    // ---- End of SQLEvent declaration

        // ---- SQLEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new SQLEvent(type, bubbles, cancelable);
        }
        // ---- End of SQLEvent members
    }

    // ---- SQLUpdateEvent declaration: written by gen-event-classes.py
    // A row inserted, updated or deleted in a table of an SQL database.
    [API("661")]
    public class SQLUpdateEvent extends Event {
        public static const UPDATE: String = "update";
        public static const INSERT: String = "insert";
        public static const DELETE: String = "delete";

        private var _rowID: Number;
        private var _table: String;

        public function SQLUpdateEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, table: String = null, rowID: Number = 0) {
            super(type, bubbles, cancelable);
            _table = table;
            _rowID = rowID;
        }
    // ---- End of SQLUpdateEvent declaration

        // ---- SQLUpdateEvent members: written by gen-event-classes.py
        public function get table(): String {
            return _table;
        }
        public function get rowID(): Number {
            return _rowID;
        }

        override public function clone(): Event {
            return new SQLUpdateEvent(type, bubbles, cancelable, table, rowID);
        }
        // ---- End of SQLUpdateEvent members
    }
}
