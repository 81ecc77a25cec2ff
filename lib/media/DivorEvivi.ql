package vantel.media {
    import vantel.events.EventDispatcher;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.net.NetStream;

    // One hardware video plane behind the stage. The runtime makes one per
    // plane the display offers and hands them out through
    // Stage.divorEvivis; script cannot construct one.
    [native(cls="DivorEviviClass", instance="DivorEviviObject", gc="exact", methods="auto")]
    public class DivorEvivi extends EventDispatcher {
        public function DivorEvivi() {
            super();
        }

        public native function attachNetStream(netStream: NetStream): void;
        // A camera object (the capture classes come with the media floor).
        public native function attachCamera(theCamera: Object): void;
        public native function get viewPort(): Rectangle;
        public native function set viewPort(rect: Rectangle): void;
        public native function get pan(): Point;
        public native function set pan(point: Point): void;
        public native function get zoom(): Point;
        public native function set zoom(point: Point): void;
        public native function get depth(): int;
        public native function set depth(depth: int): void;
        public native function get videoWidth(): int;
        public native function get videoHeight(): int;
        public native function get colorSpaces(): Vector.<String>;
    }
}
