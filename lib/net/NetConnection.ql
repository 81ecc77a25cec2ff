package vantel.net {
    import vantel.events.EventDispatcher;

    // A connection to a media or application server (RTMP and its tunnels),
    // a gateway of remote calls over HTTP, or, with a null command, the
    // progressive connection of local and HTTP files. The connection itself
    // lives in the native half; what is written here forwards to it through
    // invoke and invokeWithArgsArray with the operation codes of the
    // connection's handler.
    [native(cls="NetConnectionClass", instance="NetConnectionObject", gc="exact", methods="auto")]
    public class NetConnection extends EventDispatcher {
        // ---- Operation codes of the connection's handler
        private static const kConnect: uint = 0;
        private static const kClose: uint = 1;
        private static const kCall: uint = 2;
        private static const kAddHeader: uint = 3;
        private static const kGetConnectedProxyType: uint = 4;
        private static const kGetUsingTLS: uint = 5;
        private static const kGetProtocol: uint = 6;
        private static const kGetNearID: uint = 7;
        private static const kGetFarID: uint = 8;
        private static const kGetNearNonce: uint = 9;
        private static const kGetFarNonce: uint = 10;

        public function NetConnection() {
            super();
        }

        public function close(): void {
            invoke(kClose);
        }

        public function addHeader(operation: String, mustUnderstand: Boolean = false, param: Object = null): void {
            invokeWithArgsArray(kAddHeader, new Array(operation, mustUnderstand, param));
        }

        // The handler receives (command, responder, argument 1, ...).
        public function call(command: String, responder: Responder, ...rest): void {
            rest.unshift(command, responder);
            invokeWithArgsArray(kCall, rest);
        }

        [API("671")]
        public function set httpIdleTimeout(timeout: Number): void {
            if (timeout < 0) Error.throwError(RangeError, 2006);
            _SetHTTPIdleTimeout(timeout);
        }
        [API("671")]
        public native function get httpIdleTimeout(): Number;

        public native function connect(command: String, ...rest): void;
        public native function get connected(): Boolean;
        public native function get uri(): String;
        public native function get client(): Object;
        public native function set client(object: Object): void;
        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function get proxyType(): String;
        public native function set proxyType(type: String): void;
        public native function get connectedProxyType(): String;
        public native function get usingTLS(): Boolean;
        public native function get protocol(): String;
        public native function get maxPeerConnections(): uint;
        public native function set maxPeerConnections(count: uint): void;
        public native function get nearID(): String;
        public native function get farID(): String;
        public native function get nearNonce(): String;
        public native function get farNonce(): String;
        public native function get unconnectedPeerStreams(): Array;
        public static native function get defaultObjectEncoding(): uint;
        public static native function set defaultObjectEncoding(version: uint): void;

        private native function invoke(code: uint, ...rest): *;
        private native function invokeWithArgsArray(code: uint, args: Array): *;
        private native function _SetHTTPIdleTimeout(timeout: Number): void;
    }
}
