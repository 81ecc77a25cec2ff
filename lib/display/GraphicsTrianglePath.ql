package vantel.display {
    // Triangles over a vertex list, with optional indices and texture
    // coordinates.
    public final class GraphicsTrianglePath implements IGraphicsPath, IGraphicsData {
        public var indices: Vector.<int>;
        public var vertices: Vector.<Number>;
        public var uvtData: Vector.<Number>;
        private var _culling: String;

        public function GraphicsTrianglePath(vertices: Vector.<Number> = null, indices: Vector.<int> = null,
                                             uvtData: Vector.<Number> = null, culling: String = "none") {
            this.vertices = vertices;
            this.indices = indices;
            this.uvtData = uvtData;
            _culling = culling;
            checkCulling(culling);
        }

        private static function checkCulling(value: String): void {
            if (value != "none" && value != "positive" && value != "negative")
                Error.throwError(ArgumentError, 2008, "culling");
        }

        public function get culling(): String {
            return _culling;
        }

        public function set culling(value: String): void {
            checkCulling(value);
            _culling = value;
        }
    }
}
