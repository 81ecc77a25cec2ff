package vantel.display {
    // Every graphics data object drawGraphicsData takes.
    public interface IGraphicsData {
    }
}
