package vantel.display {
    // A fill of one colour and alpha.
    public final class GraphicsSolidFill implements IGraphicsFill, IGraphicsData {
        public var color: uint;
        public var alpha: Number;

        public function GraphicsSolidFill(color: uint = 0, alpha: Number = 1.0) {
            this.color = color;
            this.alpha = alpha;
        }
    }
}
