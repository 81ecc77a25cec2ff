package vantel.display {
    // Whether a bitmap is encoded as PNG for speed rather than size.
    public final class PNGEncoderOptions {
        public var fastCompression: Boolean;

        public function PNGEncoderOptions(fastCompression: Boolean = false) {
            this.fastCompression = fastCompression;
        }
    }
}
