// When a loaded image is decoded (LoaderContext.imageDecodingPolicy).
package vantel.system {
    public final class ImageDecodingPolicy {
        public static const ON_DEMAND: String = "onDemand";
        public static const ON_LOAD: String = "onLoad";
    }
}
