package vantel.net {
    // Named as a type by the loaders; its members come with the network API
    // (a loader reads its URL late-bound until then).
    public final class URLRequest {
    }
}
