package vantel.display3D.textures {
    import vantel.display.BitmapData;
    import vantel.utils.ByteArray;

    // A cube map: six square sides with their mip levels.
    [native(cls="TextureCube3DClass", instance="TextureCube3DObject", gc="exact", methods="auto")]
    public final class CubeTexture extends TextureBase {
        public native function uploadFromBitmapData(source: BitmapData, side: uint, miplevel: uint = 0): void;
        public native function uploadFromByteArray(data: ByteArray, byteArrayOffset: uint, side: uint,
                                                   miplevel: uint = 0): void;

        // A QTF container from the offset: decoded at once, or (async) on the
        // texture's own thread, "textureReady" or an error event following.
        public native function uploadCompressedTextureFromByteArray(data: ByteArray, byteArrayOffset: uint,
                                                                    async: Boolean = false): void;

        public function CubeTexture() {
            super();
        }
    }
}
