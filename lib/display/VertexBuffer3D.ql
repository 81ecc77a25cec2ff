package vantel.display3D {
    import vantel.utils.ByteArray;

    // The vertices of a context's triangles. Only Context3D makes them.
    [native(cls="VertexBuffer3DClass", instance="VertexBuffer3DObject", gc="exact", methods="auto")]
    public class VertexBuffer3D {
        public native function uploadFromVector(data: Vector.<Number>, startVertex: int, numVertices: int): void;
        public native function uploadFromByteArray(data: ByteArray, byteArrayOffset: int, startVertex: int,
                                                   numVertices: int): void;
        public native function dispose(): void;
    }
}
