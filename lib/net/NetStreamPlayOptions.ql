package vantel.net {
    import vantel.events.EventDispatcher;

    // The options of NetStream.play2 and preloadEmbeddedData; scripts may
    // add properties of their own, which travel with it. The native half is
    // a bridge that hands its values over as copies.
    [native(cls="NetStreamPlayOptionsClass", instance="NetStreamPlayOptionsObject", gc="exact", methods="auto")]
    public dynamic class NetStreamPlayOptions extends EventDispatcher {
        public var streamName: String;
        public var oldStreamName: String;
        public var start: Number = -2;
        public var len: Number = -1;
        public var offset: Number = -1;
        public var transition: String;

        public function NetStreamPlayOptions() {
            super();
            start = -2;
            len = -1;
            offset = -1;
        }
    }
}
