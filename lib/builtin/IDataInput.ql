// The reading half of a binary stream (a byte array, the object reader's
// input). Its methods' order fixes their interface method ids.
package vantel.utils {
    public interface IDataInput {
        [cppcall] function readBytes(bytes: ByteArray, offset: uint = 0, length: uint = 0): void;
        [cppcall] function readBoolean(): Boolean;
        [cppcall] function readByte(): int;
        [cppcall] function readUnsignedByte(): uint;
        [cppcall] function readShort(): int;
        [cppcall] function readUnsignedShort(): uint;
        [cppcall] function readInt(): int;
        [cppcall] function readUnsignedInt(): uint;
        [cppcall] function readFloat(): Number;
        [cppcall] function readDouble(): Number;
        [cppcall] function readMultiByte(length: uint, charSet: String): String;
        [cppcall] function readUTF(): String;
        [cppcall] function readUTFBytes(length: uint): String;
        [cppcall] function get bytesAvailable(): uint;
        [cppcall] function readObject(): *;
        [cppcall] function get objectEncoding(): uint;
        [cppcall] function set objectEncoding(version: uint): void;
        [cppcall] function get endian(): String;
        [cppcall] function set endian(type: String): void;
    }
}
