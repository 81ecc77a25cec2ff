package {
    // A subclass of a linked class that is not linked itself.
    public class DerivedBytes extends LinkedBytes {
    }
}
