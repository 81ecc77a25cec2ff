package vantel.net {
    import vantel.events.EventDispatcher;

    // A UDP socket of installed applications: "data" for each datagram
    // received, "ioError", "close".
    [native(cls="DatagramSocketClass", instance="DatagramSocketObject", gc="exact", methods="auto")]
    public class DatagramSocket extends EventDispatcher {
        public function DatagramSocket() {
            super();
        }
    }
}
