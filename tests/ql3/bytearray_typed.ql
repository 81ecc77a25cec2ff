// A byte array written with every typed method, in both byte orders, and
// read back in the same order; then its text forms and its errors.
package {
    import vantel.utils.ByteArray;
    import vantel.errors.EOFError;

    function hex(b: ByteArray, from: uint, to: uint): String {
        var s: String = "";
        for (var i: uint = from; i < to; i++) {
            var v: uint = b[i];
            s += (v < 16 ? "0" : "") + v.toString(16);
        }
        return s;
    }

    for each (var order: String in ["bigEndian", "littleEndian"]) {
        var b: ByteArray = new ByteArray();
        b.endian = order;
        var tail: ByteArray = new ByteArray();
        tail.writeUTFBytes("wxyz");
        b.writeBoolean(true);
        b.writeBoolean(false);
        b.writeByte(-2);
        b.writeByte(200);
        b.writeShort(-3);
        b.writeShort(65000);
        b.writeInt(-4);
        b.writeInt(0x01020304);
        b.writeUnsignedInt(4294967280);
        b.writeFloat(1.5);
        b.writeDouble(-2.25);
        b.writeUTF("h\u00e9");
        b.writeUTFBytes("cd");
        b.writeBytes(tail, 1, 2);
        b.writeMultiByte("ignored", "utf-8");
        print(order, "length", b.length, "position", b.position, "int bytes", hex(b, 10, 14));
        b.position = 0;
        print("  boolean", b.readBoolean(), b.readBoolean());
        print("  byte", b.readByte(), b.readUnsignedByte());
        print("  short", b.readShort(), b.readUnsignedShort());
        print("  int", b.readInt(), b.readUnsignedInt(), b.readUnsignedInt());
        print("  float", b.readFloat(), "double", b.readDouble());
        print("  utf", b.readUTF(), b.readUTFBytes(2));
        var got: ByteArray = new ByteArray();
        b.readBytes(got);
        print("  bytes", got.toString(), "left", b.bytesAvailable);
    }

    // Text: a leading UTF-8 byte-order mark is dropped.
    var bom: ByteArray = new ByteArray();
    for each (var x: int in [0xEF, 0xBB, 0xBF, 0x61, 0x62]) bom.writeByte(x);
    print("toString", bom.toString(), bom.toString().length, "json", JSON.stringify([bom]));

    // Reading past the end raises EOFError 2030 and leaves the position.
    var short: ByteArray = new ByteArray();
    short.writeShort(1);
    short.position = 1;
    for each (var what: String in ["readShort", "readInt", "readDouble", "readUTFBytes"]) {
        try {
            if (what == "readShort") short.readShort();
            else if (what == "readInt") short.readInt();
            else if (what == "readDouble") short.readDouble();
            else short.readUTFBytes(2);
            print(what, "read");
        } catch (e: EOFError) {
            print(what, e.errorID, "position", short.position);
        }
    }
    short.clear();
    print("clear", short.length, short.position);
}
