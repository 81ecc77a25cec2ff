package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;

    // A TCP client connection carrying bytes: connect to a host and port,
    // typed writes that flush sends, typed reads of what has arrived, and
    // the events "connect", "socketData", "outputProgress", "close",
    // "ioError" and "securityError".
    [native(cls="SocketClass", instance="SocketObject", gc="exact", methods="auto")]
    public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
        public function Socket(host: String = null, port: int = 0) {
            super();
            if (host != null)
                connect(host, port);
        }

        public function connect(host: String, port: int): void {
            internalConnect(host, port);
        }

        public function close(): void {
            internalClose();
        }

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
