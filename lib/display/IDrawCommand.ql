package vantel.display {
    // A drawing command; no class of the library implements it.
    public interface IDrawCommand {
    }
}
