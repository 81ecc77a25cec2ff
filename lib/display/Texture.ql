package vantel.display3D.textures {
    import vantel.display.BitmapData;
    import vantel.utils.ByteArray;

    // A 2D texture with its mip levels.
    [native(cls="Texture3DClass", instance="Texture3DObject", gc="exact", methods="auto")]
    public final class Texture extends TextureBase {
        public native function uploadFromBitmapData(source: BitmapData, miplevel: uint = 0): void;
        public native function uploadFromByteArray(data: ByteArray, byteArrayOffset: uint, miplevel: uint = 0): void;
        // A QTF container from the offset: decoded at once, or (async) on the
        // texture's own thread, "textureReady" or an error event following.
        public native function uploadCompressedTextureFromByteArray(data: ByteArray, byteArrayOffset: uint,
                                                                    async: Boolean = false): void;

        public function Texture() {
            super();
        }
    }
}
