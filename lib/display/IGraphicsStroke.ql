package vantel.display {
    // The strokes among the graphics data objects.
    public interface IGraphicsStroke {
    }
}
