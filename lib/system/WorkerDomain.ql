package vantel.system {
    // A domain's worker-domain class; its members come with the worker API.
    public final class WorkerDomain {
    }
}
