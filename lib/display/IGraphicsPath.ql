package vantel.display {
    // The paths among the graphics data objects.
    public interface IGraphicsPath {
    }
}
