package vantel.display {
    // The fills among the graphics data objects.
    public interface IGraphicsFill {
    }
}
