// The streams of a native process: what it writes to its standard output
// or error, read as it arrives, and its standard input.
package {
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;

    [native(cls="InboundPipeClass", instance="InboundPipeObject", gc="exact", methods="auto")]
    public class InboundPipe implements IDataInput {
        public function InboundPipe() {
            super();
        }

        public native function get bytesAvailable(): uint;
        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function get endian(): String;
        public native function set endian(type: String): void;
        public native function readBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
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
    }

    [native(cls="OutboundPipeClass", instance="OutboundPipeObject", gc="exact", methods="auto")]
    public class OutboundPipe implements IDataOutput {
        public function OutboundPipe() {
            super();
        }

        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function get endian(): String;
        public native function set endian(type: String): void;
        public native function writeBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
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
