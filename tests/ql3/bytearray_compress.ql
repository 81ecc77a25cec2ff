// Compression by name: compress() and uncompress() default to "zlib",
// deflate() and inflate() are "deflate", "lzma" round-trips; names are
// compared exactly, and a refused name leaves the content as it was.
package {
    import vantel.utils.ByteArray;
    import vantel.utils.CompressionAlgorithm;
    import vantel.errors.IOError;

    var plain: String = "";
    for (var i: int = 0; i < 20; i++) plain += "compressible text " + (i % 3) + "; ";

    function bytesOf(text: String): ByteArray {
        var b: ByteArray = new ByteArray();
        b.writeUTFBytes(text);
        return b;
    }
    function hex(b: ByteArray): String {
        var s: String = "";
        for (var i: uint = 0; i < b.length; i++) {
            var v: uint = b[i];
            s += (v < 16 ? "0" : "") + v.toString(16);
        }
        return s;
    }
    function packed(how: String): ByteArray {
        var b: ByteArray = bytesOf(plain);
        if (how == "compress()") b.compress();
        else if (how == "deflate()") b.deflate();
        else b.compress(how);
        return b;
    }

    print("names", CompressionAlgorithm.ZLIB, CompressionAlgorithm.DEFLATE, CompressionAlgorithm.LZMA);
    var zlib: String = hex(packed("zlib"));
    var deflate: String = hex(packed("deflate"));
    print("compress() is zlib", hex(packed("compress()")) == zlib, "zlib header", zlib.substr(0, 2));
    print("deflate() is deflate", hex(packed("deflate()")) == deflate, "deflate differs from zlib", deflate != zlib);

    for each (var how: String in ["compress()", "zlib", "deflate()", "deflate", "lzma"]) {
        var b: ByteArray = packed(how);
        var size: uint = b.length;
        if (how == "compress()") b.uncompress();
        else if (how == "deflate()") b.inflate();
        else b.uncompress(how);
        print(how, "smaller", size < plain.length, "back", b.toString() == plain, "length", b.length);
    }
    var lz: ByteArray = packed("lzma");
    print("lzma header", hex(lz).substr(0, 10), "size field", lz[5] + lz[6] * 256);

    // Refused names: IOError 2058 for an unknown name (case counts),
    // TypeError 2007 for null; the content stays.
    var kept: ByteArray = bytesOf("keep");
    for each (var name: * in ["ZLIB", "gzip", null]) {
        try {
            kept.compress(name);
            print("compress", name, "done");
        } catch (e: IOError) {
            print("compress", name, "IOError", e.errorID, kept.toString());
        } catch (e: TypeError) {
            print("compress", name, "TypeError", e.errorID, kept.toString());
        }
    }
    try {
        kept.uncompress("lzma2");
    } catch (e: IOError) {
        print("uncompress lzma2 IOError", e.errorID, kept.toString());
    }
    // Data that is not compressed does not uncompress.
    try {
        kept.uncompress();
    } catch (e: IOError) {
        print("uncompress plain text IOError", e.errorID, kept.toString());
    }
}
