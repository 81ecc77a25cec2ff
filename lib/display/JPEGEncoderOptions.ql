package vantel.display {
    // The quality (1 to 100) a bitmap is encoded with as JPEG; checked when
    // it is used.
    public final class JPEGEncoderOptions {
        public var quality: uint;

        public function JPEGEncoderOptions(quality: uint = 80) {
            this.quality = quality;
        }
    }
}
