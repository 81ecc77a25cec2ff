package vantel.display {
    import vantel.errors.IllegalOperationError;
    import vantel.net.ObjectEncoding;
    import vantel.utils.ByteArray;

    // A content file of the legacy script machine shown inside current
    // content. Calls across to its scripts go through byte arrays in the
    // legacy encoding, while the bridge is available; it never is here.
    [native(cls="QVM1MovieClass", instance="QVM1MovieObject", gc="exact", methods="auto")]
    public class QVM1Movie extends DisplayObject {
        private var callbackTable: Object;

        public function QVM1Movie() {
            callbackTable = null;
            callbackTable = new Object();
            super();
            _setCallQL3(_callQL3);
        }

        [Inspectable(environment="none")]
        public function call(functionName: String, ...rest): * {
            if (!_interopAvailable) Error.throwError(IllegalOperationError, 2014);
            var data: ByteArray = new ByteArray();
            data.objectEncoding = ObjectEncoding.QMF0;
            data.writeObject(rest);
            _callQL2(functionName, data);
            return data.length != 0 ? data.readObject() : undefined;
        }

        private function _callQL3(functionName: String, data: ByteArray): void {
            var f: Function = callbackTable[functionName] as Function;
            if (f == null) Error.throwError(Error, 2133, functionName);
            var args: Array = data.readObject() as Array;
            var r: * = f.apply(null, args);
            data.position = 0;
            data.length = 0;
            data.writeObject(r);
        }

        [Inspectable(environment="none")]
        public function addCallback(functionName: String, closure: Function): void {
            if (!_interopAvailable) Error.throwError(IllegalOperationError, 2014);
            callbackTable[functionName] = closure;
        }

        private native function get _interopAvailable(): Boolean;
        private native function _callQL2(functionName: String, arguments: ByteArray): void;
        private native function _setCallQL3(callback: Function): void;
    }
}
