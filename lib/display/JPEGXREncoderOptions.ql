package vantel.display {
    // How a bitmap is encoded as JPEG XR: quantization, the chroma
    // subsampling and the flex bits trimmed; checked when it is used.
    public final class JPEGXREncoderOptions {
        public var quantization: uint;
        public var trimFlexBits: uint;
        public var colorSpace: String;

        public function JPEGXREncoderOptions(quantization: uint = 20, colorSpace: String = "auto", trimFlexBits: uint = 0) {
            this.quantization = quantization;
            this.colorSpace = colorSpace;
            this.trimFlexBits = trimFlexBits;
        }
    }
}
