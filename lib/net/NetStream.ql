package vantel.net {
    import vantel.events.EventDispatcher;

    // Named as a type by the network events; its members come with the
    // network API.
    public class NetStream extends EventDispatcher {
    }
}
