package vantel.system {
    // A domain's worker class; its members come with the worker API.
    public final class Worker {
    }
}
