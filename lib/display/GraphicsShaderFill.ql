package vantel.display {
    import vantel.geom.Matrix;

    // A fill drawn by a shader; on this device such fills draw nothing.
    public final class GraphicsShaderFill implements IGraphicsFill, IGraphicsData {
        public var shader: Shader;
        public var matrix: Matrix;

        public function GraphicsShaderFill(shader: Shader = null, matrix: Matrix = null) {
            this.shader = shader;
            this.matrix = matrix;
        }
    }
}
