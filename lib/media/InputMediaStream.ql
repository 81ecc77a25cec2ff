package vantel.media {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    // The encoded bytes of one picked picture, readable as they are made:
    // "progress" as they become readable, then "complete"; "close" after a
    // close; "ioError" when they cannot be had.
    [native(cls="InputMediaStreamClass", instance="InputMediaStreamObject", gc="exact", methods="auto")]
    internal class InputMediaStream extends EventDispatcher implements IDataInput {
        public function InputMediaStream() {
            super();
        }

        public native function get bytesAvailable(): uint;
        public native function get endian(): String;
        public native function set endian(type: String): void;
        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function readBoolean(): Boolean;
        public native function readByte(): int;
        public native function readBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
        public native function readDouble(): Number;
        public native function readFloat(): Number;
        public native function readInt(): int;
        public native function readMultiByte(length: uint, charSet: String): String;
        public native function readObject(): *;
        public native function readShort(): int;
        public native function readUnsignedByte(): uint;
        public native function readUnsignedInt(): uint;
        public native function readUnsignedShort(): uint;
        public native function readUTF(): String;
        public native function readUTFBytes(length: uint): String;
        public native function open(): void;
        public native function close(): void;
    }
}
