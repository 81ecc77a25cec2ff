// The byte array, its compression algorithms and its data interfaces.
package vantel.utils {
    public final class CompressionAlgorithm {
        public static const ZLIB: String = "zlib";
        public static const DEFLATE: String = "deflate";
        public static const LZMA: String = "lzma";

        public function CompressionAlgorithm() {}
    }

    internal interface IDataInput2 extends IDataInput {}

    internal interface IDataOutput2 extends IDataOutput {}

    [native(cls="ByteArrayClass", gc="exact", instance="ByteArrayObject", methods="auto")]
    public class ByteArray {
        public function ByteArray() {}
    }
}
