package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.events.SecurityErrorEvent;
    import vantel.events.TimerEvent;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;
    import vantel.utils.Timer;

    // A TCP client connection carrying bytes: connect to a host and port,
    // typed writes that flush sends, typed reads of what has arrived, and
    // the events "connect", "socketData", "outputProgress", "close",
    // "ioError" and "securityError". A connection not made within the
    // time-out (20 s unless set, at least 250 ms) is reported as an
    // "ioError" to application content and as the "securityError" prepared
    // by connect to other content.
    [native(cls="SocketClass", instance="SocketObject", gc="exact", methods="auto")]
    public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
        private var _timeout: uint;
        private var _timeoutTimer: Timer;
        private var _timeoutEvent: SecurityErrorEvent;

        private static var MIN_TIMEOUT: * = 250;

        public function Socket(host: String = null, port: int = 0) {
            super();
            _init();
            if (host != null)
                connect(host, port);
        }

        private function _init(): void {
            if (_timeoutTimer != null)
                return;
            _timeout = 20000;
            _timeoutTimer = new Timer(20000);
            _timeoutTimer.addEventListener(TimerEvent.TIMER, onTimeout, false, 0, false);
            internalWatchTimer(_timeoutTimer);
        }

        public function connect(host: String, port: int): void {
            _init();
            _timeoutEvent = new SecurityErrorEvent("securityError", false, false,
                                                   internalGetSecurityErrorMessage(host, port), 0);
            _timeoutTimer.reset();
            _timeoutTimer.delay = _timeout;
            _timeoutTimer.start();
            internalConnect(host, port);
        }

        [Version("10")]
        public function get timeout(): uint {
            return _timeout;
        }
        [Version("10")]
        public function set timeout(value: uint): void {
            _timeout = value < MIN_TIMEOUT ? MIN_TIMEOUT : value;
        }

        private function onTimeout(event: TimerEvent): void {
            _timeoutTimer.stop();
            if (wasCalledByAppContent("nimbra2.0"))
                OnError();
            else if (didFailureOccur() || !connected)
                dispatchEvent(_timeoutEvent);
        }

        public function close(): void {
            _init();
            _timeoutTimer.stop();
            _timeoutTimer.reset();
            internalClose();
        }

        // The natives stop this timer once the connection is made or fails.
        private native function internalWatchTimer(timer: Timer): void;
        private native function internalGetSecurityErrorMessage(host: String, port: int): String;
        private native function internalConnect(host: String, port: int): void;
        private native function didFailureOccur(): Boolean;
        private native function internalClose(): void;
        private native function OnError(): void;
        private native function wasCalledByAppContent(version: String): Boolean;

        public native function flush(): void;
        public native function get connected(): Boolean;
        public native function get bytesAvailable(): uint;
        public native function get bytesPending(): uint;
        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function get endian(): String;
        public native function set endian(type: String): void;
        public native function get localAddress(): String;
        public native function get localPort(): int;
        public native function get remoteAddress(): String;
        public native function get remotePort(): int;

        public native function readBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
        public native function writeBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
        public native function readBoolean(): Boolean;
        public native function readByte(): int;
        public native function readUnsignedByte(): uint;
        public native function readShort(): int;
        public native function readUnsignedShort(): uint;
        public native function readInt(): int;
        public native function readUnsignedInt(): uint;
        public native function readFloat(): Number;
        public native function readDouble(): Number;
        public native function readMultiByte(length: uint, charSet: String): String;
        public native function readUTF(): String;
        public native function readUTFBytes(length: uint): String;
        public native function readObject(): *;
        public native function writeBoolean(value: Boolean): void;
        public native function writeByte(value: int): void;
        public native function writeShort(value: int): void;
        public native function writeInt(value: int): void;
        public native function writeUnsignedInt(value: uint): void;
        public native function writeFloat(value: Number): void;
        public native function writeDouble(value: Number): void;
        public native function writeMultiByte(value: String, charSet: String): void;
        public native function writeUTF(value: String): void;
        public native function writeUTFBytes(value: String): void;
        public native function writeObject(object: *): void;
    }
}
