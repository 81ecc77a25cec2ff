// The object encoding's versions and its custom dynamic-property writer.
package vantel.net {
    public final class ObjectEncoding {
        public static const QMF0: uint = 0;
        public static const QMF3: uint = 3;
        public static const DEFAULT: uint = 3;

        public function ObjectEncoding() {}
    }
}
