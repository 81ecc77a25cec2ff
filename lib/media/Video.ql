package vantel.media {
    import vantel.display.DisplayObject;
    import vantel.net.NetStream;

    // A display object that shows video: the pictures of a NetStream or of a
    // Camera attached to it. The size given is the node's; 0 by 0 takes the
    // linked symbol's size, or 320 by 240.
    [native(cls="VideoClass", instance="VideoObject", gc="exact", methods="auto")]
    public class Video extends DisplayObject {
        public function Video(width: int = 320, height: int = 240) {
            super();
            ctor(width, height);
        }

        private native function ctor(width: int, height: int): void;

        public native function get deblocking(): int;
        public native function set deblocking(value: int): void;
        public native function get smoothing(): Boolean;
        public native function set smoothing(value: Boolean): void;
        public native function get videoWidth(): int;
        public native function get videoHeight(): int;
        public native function clear(): void;
        public native function attachNetStream(netStream: NetStream): void;
        public native function attachCamera(camera: Camera): void;
    }
}
