// The object encoding's versions and its custom dynamic-property writer.
package vantel.net {
    [native(cls="ObjectEncodingClass", gc="exact", construct="none", methods="auto")]
    public final class ObjectEncoding {
        public static const QMF0: uint = 0;
        public static const QMF3: uint = 3;
        public static const DEFAULT: uint = 3;

        // The writer every object-encoding writer asks for an object's
        // dynamic properties; null writes them as they enumerate.
        public static final native function get dynamicPropertyWriter(): IDynamicPropertyWriter;
        public static final native function set dynamicPropertyWriter(object: IDynamicPropertyWriter): void;

        public function ObjectEncoding() {}
    }
}
