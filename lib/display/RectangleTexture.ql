package vantel.display3D.textures {
    import vantel.display.BitmapData;
    import vantel.utils.ByteArray;

    // A texture of any size, without mip levels.
    [native(cls="TextureRectangle3DClass", instance="TextureRectangle3DObject", gc="exact", methods="auto")]
    public final class RectangleTexture extends TextureBase {
        public native function uploadFromBitmapData(source: BitmapData): void;
        public native function uploadFromByteArray(data: ByteArray, byteArrayOffset: uint): void;

        public function RectangleTexture() {
            super();
        }
    }
}
