// Byte arrays, the object encoding through script-written streams, the data
// interfaces and the worker locks, run over the builtin block; each case
// notes "name=value;" in out for the test to read.
package {
    import vantel.utils.ByteArray;
    import vantel.utils.CompressionAlgorithm;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;
    import vantel.utils.IExternalizable;
    import vantel.net.ObjectEncoding;
    import vantel.net.IDynamicPropertyWriter;
    import vantel.net.IDynamicPropertyOutput;
    import vantel.net.registerClassAlias;
    import vantel.concurrent.Mutex;
    import vantel.concurrent.Condition;
    import qvm2.intrinsics.memory.casi32;
    import qvm2.intrinsics.memory.mfence;

    // Writes and reads itself through the streams the encoder hands it.
    public class Point implements IExternalizable {
        public var x: int = 0;
        public var label: String = "";
        public var extra: * = null;

        public function writeExternal(output: IDataOutput): void {
            output.writeInt(x);
            output.writeUTF(label);
            output.writeObject(extra);
            output.writeBoolean(output.objectEncoding == 3);
            output.endian = "littleEndian";
            output.writeShort(258);
            output.endian = "bigEndian";
        }
        public function readExternal(input: IDataInput): void {
            x = input.readInt();
            label = input.readUTF();
            extra = input.readObject();
            var three: Boolean = input.readBoolean();
            input.endian = "littleEndian";
            label += "/" + three + "/" + input.readShort() + "/" + input.endian;
            input.endian = "bigEndian";
        }
    }

    // Leaves the dynamic property "other" out.
    public class SkipOther implements IDynamicPropertyWriter {
        public function writeDynamicProperties(obj: Object, output: IDynamicPropertyOutput): void {
            for (var name in obj)
                if (name != "other") output.writeDynamicProperty(name, obj[name]);
        }
    }

    public var out: String = "";
    // Cases that raise an error: the test calls each and checks what it raised.
    public var checks: Object = {};

    function note(key: String, value: *): void {
        out += key + "=" + value + ";";
    }

    function hex(b: ByteArray): String {
        var s: String = "";
        for (var i: uint = 0; i < b.length; i++) {
            var v: uint = b[i];
            s += (v < 16 ? "0" : "") + v.toString(16);
        }
        return s;
    }

    function bytesOf(text: String): ByteArray {
        var b: ByteArray = new ByteArray();
        b.writeUTFBytes(text);
        return b;
    }

    // Calls through the interfaces: a compiled interface call each.
    function inEncoding(i: IDataInput): uint {
        return i.objectEncoding;
    }
    function outEncoding(o: IDataOutput): uint {
        return o.objectEncoding;
    }
    function setInEndian(i: IDataInput, e: String): void {
        i.endian = e;
    }
    function outEndian(o: IDataOutput): String {
        return o.endian;
    }
    function available(i: IDataInput): uint {
        return i.bytesAvailable;
    }
    function readThrough(i: IDataInput): * {
        return i.readObject();
    }
    function writeThrough(o: IDataOutput, v: *): void {
        o.writeObject(v);
    }

    // Every typed write, read back in order (the multi-byte ones need the
    // embedder's code pages, which a core without a player has not).
    var b: ByteArray = new ByteArray();
    var tail: ByteArray = bytesOf("xyz");
    b.writeBoolean(true);
    b.writeByte(-2);
    b.writeShort(-3);
    b.writeInt(-4);
    b.writeUnsignedInt(4294967280);
    b.writeFloat(1.5);
    b.writeDouble(2.25);
    b.writeUTF("ab");
    b.writeUTFBytes("cd");
    b.writeBytes(tail, 1, 2);
    b.writeByte(200);
    b.writeShort(65000);
    note("length", b.length);
    b.position = 0;
    note("readBoolean", b.readBoolean());
    note("readByte", b.readByte());
    note("readShort", b.readShort());
    note("readInt", b.readInt());
    note("readUnsignedInt", b.readUnsignedInt());
    note("readFloat", b.readFloat());
    note("readDouble", b.readDouble());
    note("readUTF", b.readUTF());
    note("readUTFBytes", b.readUTFBytes(2));
    var got: ByteArray = new ByteArray();
    b.readBytes(got, 0, 2);
    note("readBytes", got.toString());
    note("readUnsignedByte", b.readUnsignedByte());
    note("readUnsignedShort", b.readUnsignedShort());
    note("atEnd", b.bytesAvailable);

    // Compression: the default name, the names compared exactly, null.
    var plain: String = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbb";
    var z1: ByteArray = bytesOf(plain);
    var z2: ByteArray = bytesOf(plain);
    z1.compress();
    z2.compress(CompressionAlgorithm.ZLIB);
    note("compressDefaultIsZlib", hex(z1) == hex(z2) && z1[0] == 0x78);
    z1.uncompress();
    note("uncompressDefault", z1.toString() == plain);
    var d1: ByteArray = bytesOf(plain);
    var d2: ByteArray = bytesOf(plain);
    d1.deflate();
    d2.compress("deflate");
    note("deflateIsDeflate", hex(d1) == hex(d2) && hex(d1) != hex(z2));
    d2.inflate();
    note("inflate", d2.toString() == plain);
    var kept: ByteArray = bytesOf("keep");
    checks.upperCaseName = function (): void { kept.compress("ZLIB"); };
    checks.keptText = function (): String { return kept.toString(); };
    checks.nullName = function (): void { kept.compress(null); };
    checks.unknownUncompress = function (): void { kept.uncompress("gzip"); };
    var bom: ByteArray = new ByteArray();
    bom.writeByte(0xEF);
    bom.writeByte(0xBB);
    bom.writeByte(0xBF);
    bom.writeUTFBytes("ab");
    note("bomToString", bom.toString());
    note("byteArrayJSON", b.toJSON("k"));
    var names: int = 0;
    for (var pn in ByteArray.prototype) names++;
    note("prototypeNames", names);

    // Constants.
    note("encodings", ObjectEncoding.QMF0 + "," + ObjectEncoding.QMF3 + "," + ObjectEncoding.DEFAULT);
    note("algorithms", CompressionAlgorithm.ZLIB + "," + CompressionAlgorithm.DEFLATE + "," + CompressionAlgorithm.LZMA);

    // An object graph, a shared member and a self-reference.
    var shared: Object = {n: 7};
    var graph: Object = {name: "g", list: [1, "two", shared], again: shared};
    graph.self = graph;
    var g: ByteArray = new ByteArray();
    g.writeObject(graph);
    g.position = 0;
    var back: Object = g.readObject();
    note("graph", back.name + "," + back.list.length + "," + back.list[1] + "," + back.again.n);
    note("graphShared", back.list[2] === back.again);
    note("graphSelf", back.self === back);

    // The data interfaces on a byte array.
    var io: ByteArray = new ByteArray();
    io.objectEncoding = 0;
    note("encodingThroughBoth", inEncoding(io) + "," + outEncoding(io));
    io.objectEncoding = 3;
    setInEndian(io, "littleEndian");
    note("endianThroughBoth", outEndian(io) + "," + io.endian);
    writeThrough(io, {q: "r"});
    io.position = 0;
    note("availableAfterRewind", available(io) == io.length && io.length > 0);
    note("readObjectThrough", readThrough(io).q);
    note("availableAtEnd", available(io));

    // Externalizable objects through ObjectOutput and ObjectInput.
    registerClassAlias("test.Point", Point);
    var pt: Point = new Point();
    pt.x = 42;
    pt.label = "p";
    pt.extra = [5, 6];
    var pb: ByteArray = new ByteArray();
    pb.writeObject(pt);
    pb.position = 0;
    var pt2: Point = pb.readObject() as Point;
    note("externalized", pt2 == null ? "null" : pt2.x + "," + pt2.label + "," + pt2.extra.length);

    // A custom dynamic-property writer through DynamicPropertyOutput.
    ObjectEncoding.dynamicPropertyWriter = new SkipOther();
    var dyn: ByteArray = new ByteArray();
    dyn.writeObject({k1: 1, other: 2, k2: "two"});
    ObjectEncoding.dynamicPropertyWriter = null;
    dyn.position = 0;
    var filtered: Object = dyn.readObject();
    note("dynamicWriter", filtered.k1 + "," + filtered.k2 + "," + ("other" in filtered));
    note("writerCleared", ObjectEncoding.dynamicPropertyWriter == null);

    // The worker locks are unavailable here.
    note("mutexSupported", Mutex.isSupported);
    note("conditionSupported", Condition.isSupported);
    checks.newMutex = function (): void { new Mutex(); };
    checks.newCondition = function (): void { new Condition(null); };
    mfence();
    checks.casMisaligned = function (): void { casi32(2, 0, 1); };
    checks.casOutsideMemory = function (): void { casi32(-4, 0, 1); };
}
