package vantel.display3D {
    import vantel.display.BitmapData;
    import vantel.display3D.textures.CubeTexture;
    import vantel.display3D.textures.RectangleTexture;
    import vantel.display3D.textures.Texture;
    import vantel.display3D.textures.TextureBase;
    import vantel.events.EventDispatcher;
    import vantel.geom.Matrix3D;
    import vantel.geom.Rectangle;

    // One 3D context: its render state, its resources and its frames. Only
    // Zeziz3A makes contexts.
    [native(cls="Context3DClass", instance="Context3DObject", gc="exact", methods="auto")]
    public final class Context3D extends EventDispatcher {
        public native function get driverInfo(): String;
        public native function get enableErrorChecking(): Boolean;
        public native function set enableErrorChecking(value: Boolean): void;
        public native function dispose(recreate: Boolean = true): void;
        public native function configureBackBuffer(width: int, height: int, antiAlias: int,
                                                   enableDepthAndStencil: Boolean = true,
                                                   wantsBestResolution: Boolean = false): void;
        public native function clear(red: Number = 0.0, green: Number = 0.0, blue: Number = 0.0, alpha: Number = 1.0,
                                     depth: Number = 1.0, stencil: uint = 0, mask: uint = 0xffffffff): void;
        public native function drawTriangles(indexBuffer: IndexBuffer3D, firstIndex: int = 0,
                                             numTriangles: int = -1): void;
        public native function present(): void;
        public native function setProgram(program: Program3D): void;
        public native function setProgramConstantsFromVector(programType: String, firstRegister: int,
                                                             data: Vector.<Number>, numRegisters: int = -1): void;
        public native function setProgramConstantsFromMatrix(programType: String, firstRegister: int,
                                                             matrix: Matrix3D,
                                                             transposedMatrix: Boolean = false): void;
        public native function setVertexBufferAt(index: int, buffer: VertexBuffer3D, bufferOffset: int = 0,
                                                 format: String = "float4"): void;
        public native function setBlendFactors(sourceFactor: String, destinationFactor: String): void;
        public native function setColorMask(red: Boolean, green: Boolean, blue: Boolean, alpha: Boolean): void;
        public native function setDepthTest(depthMask: Boolean, passCompareMode: String): void;
        public native function setCulling(triangleFaceToCull: String): void;
        public native function setStencilActions(triangleFace: String = "frontAndBack",
                                                 compareMode: String = "always", actionOnBothPass: String = "keep",
                                                 actionOnDepthFail: String = "keep",
                                                 actionOnDepthPassStencilFail: String = "keep"): void;
        public native function setStencilReferenceValue(referenceValue: uint, readMask: uint = 255,
                                                        writeMask: uint = 255): void;
        public native function setScissorRectangle(rectangle: Rectangle): void;
        public native function setRenderToBackBuffer(): void;
        public native function createIndexBuffer(numIndices: int): IndexBuffer3D;
        public native function createVertexBuffer(numVertices: int, data32PerVertex: int): VertexBuffer3D;
        public native function createProgram(): Program3D;
        public native function drawToBitmapData(destination: BitmapData): void;
        public native function createTexture(width: int, height: int, format: String,
                                             optimizeForRenderToTexture: Boolean,
                                             streamingLevels: int = 0): Texture;
        public native function createCubeTexture(size: int, format: String, optimizeForRenderToTexture: Boolean,
                                                 streamingLevels: int = 0): CubeTexture;
        [API("690")]
        public native function createRectangleTexture(width: int, height: int, format: String,
                                                      optimizeForRenderToTexture: Boolean): RectangleTexture;
        [API("686")]
        public native function setSamplerStateAt(sampler: int, wrap: String, filter: String,
                                                 mipfilter: String): void;
        public native function setTextureInternal(sampler: int, texture: Texture): void;
        public native function setCubeTextureInternal(sampler: int, texture: CubeTexture): void;
        public native function setRectangleTextureInternal(sampler: int, texture: RectangleTexture): void;
        public native function setRenderToTextureInternal(texture: TextureBase, targetType: int,
                                                          enableDepthAndStencil: Boolean, antiAlias: int,
                                                          surfaceSelector: int, colorOutputIndex: int): void;

        // The native binding of the texture's own class.
        public function setTextureAt(sampler: int, texture: TextureBase): void {
            if (texture == null) {
                setTextureInternal(sampler, null);
            } else if (texture is Texture) {
                setTextureInternal(sampler, Texture(texture));
            } else if (texture is CubeTexture) {
                setCubeTextureInternal(sampler, CubeTexture(texture));
            } else if (texture is RectangleTexture) {
                setRectangleTextureInternal(sampler, RectangleTexture(texture));
            }
        }

        // Draws into the texture (a cube's side surfaceSelector) until the
        // next setRenderToBackBuffer.
        public function setRenderToTexture(texture: TextureBase, enableDepthAndStencil: Boolean = false,
                                           antiAlias: int = 0, surfaceSelector: int = 0): void {
            var kind: int;
            if (texture == null) {
                throw new ArgumentError("setRenderToTexture requires texture object.");
            } else if (texture is Texture) {
                if (surfaceSelector != 0) throw new ArgumentError("2D textures need to have surfaceSelector = 0");
                kind = 1;
            } else if (texture is CubeTexture) {
                if (surfaceSelector < 0 || surfaceSelector > 5)
                    throw new ArgumentError("Cube textures need to have surfaceSelector [0..5]");
                kind = 2;
            } else if (texture is RectangleTexture) {
                if (surfaceSelector != 0)
                    throw new ArgumentError("Rectangle textures need to have surfaceSelector = 0");
                kind = 3;
            } else {
                throw new ArgumentError("texture argument not derived from TextureBase (can be Texture, " +
                                        "CubeTexture, or if supported, RectangleTexture)");
            }
            setRenderToTextureInternal(texture, kind, enableDepthAndStencil, antiAlias, surfaceSelector, 0);
        }

        public function Context3D() {
            super();
        }
    }
}
