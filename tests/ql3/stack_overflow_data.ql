// Data nested deeper than the native stack allows: parsing, writing and
// converting it ends in the catchable error 1023, and the program goes on.
package {
    import vantel.utils.ByteArray;

    function outcome(f: Function): String {
        try {
            f();
            return "no error";
        } catch (e: Error) {
            return e.errorID + " " + e.message;
        }
        return "";
    }
    function repeat(s: String, n: int): String {
        var out: String = "";
        var piece: String = s;
        while (n > 0) {
            if (n & 1) out += piece;
            piece += piece;
            n >>= 1;
        }
        return out;
    }

    print("JSON.parse", outcome(function (): void { JSON.parse(repeat("[", 100000)); }));
    var chain: Object = {};
    var objects: Object = chain;
    for (var i: int = 0; i < 100000; i++) objects = {next: objects};
    print("JSON.stringify", outcome(function (): void { JSON.stringify(objects); }));
    var arrays: Array = [];
    for (i = 0; i < 200000; i++) arrays = [arrays];
    print("Array toString", outcome(function (): void { arrays.toString(); }));
    print("Array join", outcome(function (): void { arrays.join("-"); }));
    print("String()", outcome(function (): void { String(arrays); }));
    var vectors: Vector.<Object> = new Vector.<Object>();
    for (i = 0; i < 200000; i++) {
        var outer: Vector.<Object> = new Vector.<Object>();
        outer.push(vectors);
        vectors = outer;
    }
    print("Vector toString", outcome(function (): void { vectors.toString(); }));
    print("Vector join", outcome(function (): void { vectors.join(); }));
    var xml: XML = new XML(repeat("<a>", 100000) + repeat("</a>", 100000));
    print("XML built", xml.name());
    print("XML toXMLString", outcome(function (): void { xml.toXMLString(); }));
    print("XML copy", outcome(function (): void { xml.copy(); }));
    var bytes: ByteArray = new ByteArray();
    print("writeObject", outcome(function (): void { bytes.writeObject(objects); }));
    var nested: ByteArray = new ByteArray();
    // 100,000 nested arrays of one dense element: 09 03 01 ... then 04 00.
    for (i = 0; i < 100000; i++) { nested.writeByte(9); nested.writeByte(3); nested.writeByte(1); }
    nested.writeByte(4);
    nested.writeByte(0);
    nested.position = 0;
    print("readObject", outcome(function (): void { nested.readObject(); }));
    // Shallow data still works afterwards.
    print("after", JSON.stringify({a: [1, {b: 2}]}), String([[1, 2], [3]]), JSON.parse("[[1]]")[0][0]);
}
