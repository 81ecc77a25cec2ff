package vantel.data {
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.net.Responder;
    import vantel.system.Security;

    // One SQL statement run over a connection: its text (carriage returns
    // stored as line feeds), its parameters object, and the checks before
    // execute and next in their order. The native half prepares, binds and
    // steps the statement and delivers its results a page at a time.
    [native(cls="SQLStatementClass", instance="SQLStatementObject", gc="exact", methods="auto")]
    public class SQLStatement extends EventDispatcher {
        private var _finalize: Boolean = false;
        private var _sql: String = "";
        private var _params: Object = new Object();

        public function SQLStatement() {
            super();
            if (Security.sandboxType != "application")
                Error.throwError(SecurityError, 3205);
        }

        public native function get sqlConnection(): SQLConnection;
        public native function set sqlConnection(value: SQLConnection): void;
        public native function get itemClass(): Class;
        public native function set itemClass(value: Class): void;
        public native function getResult(): SQLResult;

        public function get executing(): Boolean {
            return isExecuting();
        }

        public function get parameters(): Object {
            return _params;
        }

        public function get text(): String {
            return _sql;
        }
        public function set text(value: String): void {
            if (value == _sql)
                return;
            if (executing)
                Error.throwError(IllegalOperationError, 3106);
            _finalize = prepared;
            _sql = value.replace(/[\r]/g, "\n");
        }

        public function cancel(): void {
            if (executing)
                internalCancel();
        }

        public function clearParameters(): void {
            _params = new Object();
        }

        public function execute(prefetch: int = -1, responder: Responder = null): void {
            checkReady();
            if (_finalize)
                checkComplete();
            internalExecute(_sql, _params, _finalize, prefetch, responder);
            _finalize = false;
        }

        public function next(prefetch: int = -1, responder: Responder = null): void {
            if (!executing)
                Error.throwError(IllegalOperationError, 3107, "SQLStatement.next");
            internalNext(prefetch, responder);
        }

        private function checkAllowed(): void {
            if (_sql == null || _sql.length == 0)
                Error.throwError(IllegalOperationError, 3108);
            if (sqlConnection == null)
                Error.throwError(IllegalOperationError, 3109);
            if (!sqlConnection.connected)
                Error.throwError(IllegalOperationError, 3104);
        }

        private function checkReady(): void {
            if (executing)
                Error.throwError(IllegalOperationError, 3110);
            checkAllowed();
        }

        private function checkComplete(): void {
            if (!isSQLComplete(_sql))
                _sql += ";";
        }

        private native function get prepared(): Boolean;
        private native function isExecuting(): Boolean;
        private native function isSQLComplete(text: String): Boolean;
        private native function internalCancel(): void;
        private native function internalExecute(text: String, parameters: Object, finalize: Boolean, prefetch: int,
                                                responder: Responder): void;
        private native function internalNext(prefetch: int, responder: Responder): void;
    }
}
