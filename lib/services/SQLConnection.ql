package vantel.data {
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.net.Responder;
    import vantel.system.Security;
    import vantel.utils.ByteArray;

    // One connection to an SQL database: a file named by a File, or an
    // in-memory database for a null reference. The checks of state and
    // arguments are made here, in this order, before the native half runs
    // the request (at once after open, on the connection's worker after
    // openAsync). Savepoints made without a name get generated names kept
    // on a stack; the native half is told when the first listener of the
    // update kinds comes and when the last one goes, and installs its
    // update hook only while somebody listens.
    [native(cls="SQLConnectionClass", instance="SQLConnectionObject", gc="exact", methods="auto")]
    public class SQLConnection extends EventDispatcher {
        public static const SAVEPOINT_PREFIX: String = "$nimbra_sp$";

        private var _allowCommitRollback: Boolean = false;
        private var _savepoints: Array = null;
        // The native half hears of update listeners while at least one is
        // registered: a duplicate add, or the removal of a listener never
        // added, changes nothing.
        private var _updatesFollowed: Boolean = false;

        public static function get isSupported(): Boolean {
            return true;
        }

        public function SQLConnection() {
            super();
            if (Security.sandboxType != "application")
                Error.throwError(SecurityError, 3205);
        }

        public native function get autoCompact(): Boolean;
        public native function get connected(): Boolean;
        public native function get cacheSize(): uint;
        public native function get inTransaction(): Boolean;
        public native function get pageSize(): uint;
        public native function get totalChanges(): Number;
        public native function getSchemaResult(): SQLSchemaResult;

        public function set cacheSize(value: uint): void {
            checkConnected();
            checkNotInTransaction();
            internalSetCacheSize(value);
        }

        public function get columnNameStyle(): String {
            return connected ? internalGetColumnNameStyle() : SQLColumnNameStyle.DEFAULT;
        }
        public function set columnNameStyle(value: String): void {
            checkConnected();
            internalSetColumnNameStyle(value);
        }

        public function get lastInsertRowID(): Number {
            return connected ? internalGetLastInsertRowID() : 0;
        }

        public function open(reference: Object = null, openMode: String = "create", autoCompact: Boolean = false,
                             pageSize: int = 1024, encryptionKey: ByteArray = null): void {
            if (connected)
                Error.throwError(IllegalOperationError, 3101);
            checkKey(encryptionKey, reference);
            internalOpen(reference, openMode, autoCompact, pageSize, encryptionKey);
        }

        public function openAsync(reference: Object = null, openMode: String = "create", responder: Responder = null,
                                  autoCompact: Boolean = false, pageSize: int = 1024,
                                  encryptionKey: ByteArray = null): void {
            if (connected)
                Error.throwError(IllegalOperationError, 3101);
            checkKey(encryptionKey, reference);
            internalOpenAsync(reference, openMode, responder, autoCompact, pageSize, encryptionKey);
        }

        public function close(responder: Responder = null): void {
            _allowCommitRollback = false;
            internalClose(responder);
        }

        public function begin(option: String = null, responder: Responder = null): void {
            checkConnected();
            if (!inTransaction) {
                if (option != null && option != SQLTransactionLockType.DEFERRED &&
                    option != SQLTransactionLockType.EXCLUSIVE && option != SQLTransactionLockType.IMMEDIATE)
                    Error.throwError(ArgumentError, 3112);
                internalBegin("begin " + (option == null ? "" : option) + ";", responder);
            }
            _allowCommitRollback = true;
        }

        public function commit(responder: Responder = null): void {
            checkConnected();
            checkTransactionActive();
            _allowCommitRollback = false;
            internalCommit(responder);
        }

        public function rollback(responder: Responder = null): void {
            checkConnected();
            checkTransactionActive();
            _allowCommitRollback = false;
            internalRollback(responder);
        }

        public function setSavepoint(name: String = null, responder: Responder = null): void {
            checkConnected();
            internalSetSavepoint("savepoint " + getSavepointName(name, true) + ";", responder);
            _allowCommitRollback = true;
        }

        public function releaseSavepoint(name: String = null, responder: Responder = null): void {
            checkConnected();
            checkTransactionActive();
            internalReleaseSavepoint("release savepoint " + getSavepointName(name, false) + ";", responder);
        }

        public function rollbackToSavepoint(name: String = null, responder: Responder = null): void {
            checkConnected();
            checkTransactionActive();
            internalRollbackSavepoint("rollback to " + getSavepointName(name, false) + ";", responder);
        }

        public function attach(name: String, reference: Object = null, responder: Responder = null,
                               encryptionKey: ByteArray = null): void {
            if (name == null || name.length == 0)
                Error.throwError(ArgumentError, 3102);
            checkConnected();
            checkNotInTransaction();
            checkKey(encryptionKey, reference);
            internalAttach(name, reference, responder, encryptionKey);
        }

        public function detach(name: String, responder: Responder = null): void {
            if (name == null || name.length == 0)
                Error.throwError(ArgumentError, 3102);
            checkConnected();
            checkNotInTransaction();
            internalDetach(name, responder);
        }

        public function analyze(resourceName: String = null, responder: Responder = null): void {
            checkConnected();
            internalAnalyze(resourceName, responder);
        }

        public function deanalyze(responder: Responder = null): void {
            checkConnected();
            checkNotInTransaction();
            internalDeanalyze(responder);
        }

        public function compact(responder: Responder = null): void {
            checkConnected();
            checkNotInTransaction();
            internalClean(responder);
        }

        public function cancel(responder: Responder = null): void {
            checkConnected();
            internalCancel(responder);
        }

        public function loadSchema(type: Class = null, name: String = null, database: String = "main",
                                   includeColumnSchema: Boolean = true, responder: Responder = null): void {
            checkConnected();
            var kind: String = null;
            if (type == SQLIndexSchema)
                kind = "index";
            else if (type == SQLTableSchema)
                kind = "table";
            else if (type == SQLTriggerSchema)
                kind = "trigger";
            else if (type == SQLViewSchema)
                kind = "view";
            else if (type != null)
                Error.throwError(ArgumentError, 3111);
            internalLoadSchema(kind, name, database, includeColumnSchema, responder);
        }

        public function reencrypt(newEncryptionKey: ByteArray, responder: Responder = null): void {
            checkConnected();
            checkNotInTransaction();
            checkKey(newEncryptionKey, new Object());
            if (newEncryptionKey == null)
                Error.throwError(ArgumentError, 2007, "newEncryptionKey");
            internalRekey(newEncryptionKey, responder);
        }

        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                  priority: int = 0, useWeakReference: Boolean = false): void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            if (isUpdateType(type))
                followUpdateListeners();
        }

        override public function removeEventListener(type: String, listener: Function,
                                                     useCapture: Boolean = false): void {
            super.removeEventListener(type, listener, useCapture);
            if (isUpdateType(type))
                followUpdateListeners();
        }

        private static function isUpdateType(type: String): Boolean {
            return type == "update" || type == "insert" || type == "delete";
        }

        private function followUpdateListeners(): void {
            var listening: Boolean = hasEventListener("update") || hasEventListener("insert") ||
                hasEventListener("delete");
            if (listening && !_updatesFollowed) {
                _updatesFollowed = true;
                registerUpdateNotification();
            } else if (!listening && _updatesFollowed) {
                _updatesFollowed = false;
                unregisterUpdateNotification();
            }
        }

        private function checkConnected(): void {
            if (!connected)
                Error.throwError(IllegalOperationError, 3104);
        }

        private function checkNotInTransaction(): void {
            if (inTransaction)
                Error.throwError(IllegalOperationError, 3103);
        }

        private function checkTransactionActive(): void {
            if (!_allowCommitRollback && !inTransaction)
                Error.throwError(IllegalOperationError, 3105);
        }

        private function checkKey(key: ByteArray, reference: Object): void {
            if (key != null && key.length != 16)
                Error.throwError(ArgumentError, 3140);
            if (key != null && reference == null)
                Error.throwError(ArgumentError, 3141);
        }

        // The quoted name of a savepoint: a generated one pushed (create) or
        // popped, or the caller's. A double quote inside the name is
        // doubled, so the name stays one identifier of the statement.
        private function getSavepointName(name: String, create: Boolean): String {
            if (name == null) {
                if (_savepoints == null)
                    _savepoints = [];
                if (create) {
                    name = SAVEPOINT_PREFIX + _savepoints.length;
                    _savepoints.push(name);
                } else {
                    name = _savepoints.length > 0 ? _savepoints.pop() : "";
                }
            } else if (name.length == 0) {
                Error.throwError(ArgumentError, 3141);
            }
            return "\"" + name.split("\"").join("\"\"") + "\"";
        }

        private native function internalOpen(reference: Object, openMode: String, autoCompact: Boolean,
                                             pageSize: int, encryptionKey: ByteArray): void;
        private native function internalOpenAsync(reference: Object, openMode: String, responder: Responder,
                                                  autoCompact: Boolean, pageSize: int,
                                                  encryptionKey: ByteArray): void;
        private native function internalClose(responder: Responder): void;
        private native function internalBegin(sql: String, responder: Responder): void;
        private native function internalCommit(responder: Responder): void;
        private native function internalRollback(responder: Responder): void;
        private native function internalSetSavepoint(sql: String, responder: Responder): void;
        private native function internalReleaseSavepoint(sql: String, responder: Responder): void;
        private native function internalRollbackSavepoint(sql: String, responder: Responder): void;
        private native function internalAttach(name: String, reference: Object, responder: Responder,
                                               encryptionKey: ByteArray): void;
        private native function internalDetach(name: String, responder: Responder): void;
        private native function internalAnalyze(resourceName: String, responder: Responder): void;
        private native function internalDeanalyze(responder: Responder): void;
        private native function internalClean(responder: Responder): void;
        private native function internalCancel(responder: Responder): void;
        private native function internalLoadSchema(type: String, name: String, database: String,
                                                   includeColumnSchema: Boolean, responder: Responder): void;
        private native function internalRekey(newEncryptionKey: ByteArray, responder: Responder): void;
        private native function internalSetCacheSize(value: uint): void;
        private native function internalGetColumnNameStyle(): String;
        private native function internalSetColumnNameStyle(value: String): void;
        private native function internalGetLastInsertRowID(): Number;
        private native function registerUpdateNotification(): void;
        private native function unregisterUpdateNotification(): void;
    }
}
