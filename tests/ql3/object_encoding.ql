// An object graph written with writeObject and read back with readObject:
// values of every kind, a member shared twice, a cycle, a registered class
// and an object that writes itself. The encoding is QMF3; the older one
// belongs to the embedder, so a core of its own refuses it.
package {
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;
    import vantel.utils.IDataOutput;
    import vantel.utils.IExternalizable;
    import vantel.net.ObjectEncoding;
    import vantel.net.registerClassAlias;

    public class Point {
        public var x: int = 0;
        public var y: Number = 0;
    }

    // Keeps only what it writes itself.
    public class Tag implements IExternalizable {
        public var label: String = "";
        public var count: int = 0;
        public function writeExternal(output: IDataOutput): void {
            output.writeUTF(label);
            output.writeShort(count);
        }
        public function readExternal(input: IDataInput): void {
            label = input.readUTF() + "!";
            count = input.readShort();
        }
    }

    registerClassAlias("test.Point", Point);
    registerClassAlias("test.Tag", Tag);

    var shared: Object = {n: 7};
    var p: Point = new Point();
    p.x = 3;
    p.y = 4.5;
    var t: Tag = new Tag();
    t.label = "t";
    t.count = 9;
    var bytes: ByteArray = new ByteArray();
    bytes.writeUTFBytes("raw");
    var graph: Object = {
        name: "g", count: 12, big: 3000000000, ratio: -0.125, yes: true, nothing: null,
        list: [1, "two", shared, [3]], again: shared, point: p, tag: t, bytes: bytes,
        when: new Date(Date.UTC(2020, 1, 29, 12, 0, 0))
    };
    graph.self = graph;

    var out: ByteArray = new ByteArray();
    print("default encoding", out.objectEncoding, ObjectEncoding.DEFAULT);
    out.writeObject(graph);
    out.writeObject("after");
    out.position = 0;
    var back: Object = out.readObject();
    print("same object", back === graph);
    print("values", back.name, back.count, back.big, back.ratio, back.yes, back.nothing);
    print("list", back.list.length, back.list[1], back.list[2].n, back.list[3][0]);
    print("shared", back.list[2] === back.again, "cycle", back.self === back);
    print("class", back.point is Point, back.point.x, back.point.y);
    print("externalizable", back.tag is Tag, back.tag.label, back.tag.count);
    print("bytes", back.bytes is ByteArray, back.bytes.toString());
    print("date", back.when is Date, back.when.getTime() == graph.when.getTime());
    print("next", out.readObject(), "left", out.bytesAvailable);

    var old: ByteArray = new ByteArray();
    old.objectEncoding = ObjectEncoding.QMF0;
    try {
        old.writeObject(graph);
        print("QMF0 written");
    } catch (e: ArgumentError) {
        print("QMF0", e.errorID, old.length);
    }
}
