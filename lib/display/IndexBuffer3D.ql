package vantel.display3D {
    import vantel.utils.ByteArray;

    // The indices of a context's triangles. Only Context3D makes them.
    [native(cls="IndexBuffer3DClass", instance="IndexBuffer3DObject", gc="exact", methods="auto")]
    public final class IndexBuffer3D {
        public native function uploadFromVector(data: Vector.<uint>, startOffset: int, count: int): void;
        public native function uploadFromByteArray(data: ByteArray, byteArrayOffset: int, startOffset: int,
                                                   count: int): void;
        public native function dispose(): void;
    }
}
