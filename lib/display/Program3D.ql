package vantel.display3D {
    import vantel.utils.ByteArray;

    // A vertex and fragment program pair of a context. Only Context3D makes
    // them.
    [native(cls="Program3DClass", instance="Program3DObject", gc="exact", methods="auto")]
    public final class Program3D {
        public native function upload(vertexProgram: ByteArray, fragmentProgram: ByteArray): void;
        public native function dispose(): void;
    }
}
