package vantel.desktop {
    // A file whose bytes arrive later (a file promise); Loader.loadFilePromise
    // reads it through its members, which come with the file API and are
    // reached late-bound until then.
    public interface IFilePromise {
    }
}
