package vantel.display {
    // Ends the fill (and, read back, the stroke) opened before it.
    public final class GraphicsEndFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsEndFill() {
        }
    }
}
