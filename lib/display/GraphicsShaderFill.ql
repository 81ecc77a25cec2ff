package vantel.display {
    import vantel.geom.Matrix;

    // A fill drawn by a shader; on this device such fills draw nothing.
    // Until the shader classes come the shader is any object.
    public final class GraphicsShaderFill implements IGraphicsFill, IGraphicsData {
        public var shader: Object;
        public var matrix: Matrix;

        public function GraphicsShaderFill(shader: Object = null, matrix: Matrix = null) {
            this.shader = shader;
            this.matrix = matrix;
        }
    }
}
