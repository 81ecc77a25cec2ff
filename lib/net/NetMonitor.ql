package vantel.net {
    import vantel.events.EventDispatcher;

    // The streams that belong to the caller's security context.
    [native(cls="NetMonitorClass", instance="NetMonitorObject", gc="exact", methods="auto")]
    public class NetMonitor extends EventDispatcher {
        public function NetMonitor() {
            super();
        }

        public function listStreams(): Vector.<NetStream> {
            return Vector.<NetStream>(streamsOfCaller());
        }

        private native function streamsOfCaller(): Array;
    }
}
