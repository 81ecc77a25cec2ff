package vantel.net {
    import vantel.events.EventDispatcher;

    // A listening TCP socket of installed applications: each connection
    // arrives as a "connect" event with a connected Socket. Without an
    // address it listens on every interface ("0.0.0.0"); only numeric
    // addresses bind.
    [native(cls="ServerSocketClass", instance="ServerSocketObject", gc="exact", methods="auto")]
    public class ServerSocket extends EventDispatcher {
        public function ServerSocket() {
            super();
        }

        public static native function get isSupported(): Boolean;

        public function bind(localPort: int = 0, localAddress: String = "0.0.0.0"): void {
            internalBind(localPort, localAddress);
        }
        public function close(): void {
            internalClose();
        }
        public function listen(backlog: int = 0): void {
            internalListen(backlog);
        }
        public function get listening(): Boolean {
            return internalListening();
        }
        public function get bound(): Boolean {
            return internalBound();
        }
        public native function get localAddress(): String;
        public native function get localPort(): int;

        private native function internalBind(localPort: uint, localAddress: String): void;
        private native function internalListen(backlog: int): Boolean;
        private native function internalClose(): void;
        private native function internalListening(): Boolean;
        private native function internalBound(): Boolean;
    }
}
