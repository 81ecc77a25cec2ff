// The errors of the SQL database API: the failed operation, the engine's
// details text, its detail number (-1: none) and the detail's arguments,
// and the names of the operations.
package vantel.errors {
    [API("661")]
    public class SQLError extends Error {
        private var _details: String;
        private var _detailID: int;
        private var _detailArgs: Array;
        private var _operation: String;

        public function SQLError(operation: String, details: String = "", message: String = "", errorID: int = 0,
                                 detailID: int = -1, detailArguments: Array = null) {
            super(message, errorID);
            this.name = prototype.name;
            _details = details == null || details.length == 0 ? "" : details;
            _detailID = detailID;
            _detailArgs = detailArguments == null ? new Array() : detailArguments;
            _operation = operation;
        }

        public function get details(): String {
            return _details;
        }
        public function get detailID(): int {
            return _detailID;
        }
        public function get detailArguments(): Array {
            return _detailArgs;
        }
        public function get operation(): String {
            return _operation;
        }

        public function toString(): String {
            var text: String = "SQLError: '" + message + "', details:'" + _details + "', operation:'" +
                               _operation + "'";
            if (_detailID != -1) text += ", detailID:'" + _detailID + "'";
            return text;
        }
    }

    [API("661")]
    public class SQLErrorOperation {
        public static const ANALYZE: String = "analyze";
        public static const ATTACH: String = "attach";
        public static const BEGIN: String = "begin";
        public static const COMPACT: String = "compact";
        public static const COMMIT: String = "commit";
        public static const CLOSE: String = "close";
        public static const DEANALYZE: String = "deanalyze";
        public static const DETACH: String = "detach";
        public static const EXECUTE: String = "execute";
        public static const OPEN: String = "open";
        public static const REENCRYPT: String = "reencrypt";
        public static const ROLLBACK: String = "rollback";
        public static const SCHEMA: String = "schema";
        public static const SET_SAVEPOINT: String = "setSavepoint";
        public static const RELEASE_SAVEPOINT: String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT: String = "rollbackToSavepoint";

        public function SQLErrorOperation() {
        }
    }
}

import vantel.errors.SQLError;

SQLError.prototype.name = "SQLError";
