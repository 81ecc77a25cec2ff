package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // A UDP socket of installed applications (numeric addresses only):
    // "data" for each datagram received once receive was called, "ioError",
    // "close".
    [native(cls="DatagramSocketClass", instance="DatagramSocketObject", gc="exact", methods="auto")]
    public class DatagramSocket extends EventDispatcher {
        public function DatagramSocket() {
            super();
        }

        public static native function get isSupported(): Boolean;
        public native function bind(localPort: int = 0, localAddress: String = "0.0.0.0"): void;
        public native function connect(remoteAddress: String, remotePort: int): void;
        public native function receive(): void;
        public native function close(): void;
        public native function send(bytes: ByteArray, offset: uint = 0, length: uint = 0, address: String = null,
                                    port: int = 0): void;
        public native function get connected(): Boolean;
        public native function get bound(): Boolean;
        public native function get localAddress(): String;
        public native function get localPort(): int;
        public native function get remoteAddress(): String;
        public native function get remotePort(): int;
    }
}
