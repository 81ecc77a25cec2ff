package vantel.display {
    import vantel.utils.ByteArray;

    // The byte code of a shader, whose parameters and inputs would be its
    // dynamic properties. This player reads no shader byte code: it keeps
    // nothing of it, and no properties appear.
    [native(cls="ShaderDataClass", instance="ShaderDataObject", methods="auto")]
    public final dynamic class ShaderData {
        public function ShaderData(byteCode: ByteArray) {
            super();
            _setByteCode(byteCode);
        }

        private native function _setByteCode(code: ByteArray): void;
    }
}
