package vantel.display {
    import vantel.events.EventDispatcher;

    // A label of a timeline: its name and its frame, counted from 1 within
    // its scene.
    [native(cls="FrameLabelClass", instance="FrameLabelObject", gc="exact", methods="auto")]
    public final class FrameLabel extends EventDispatcher {
        public function FrameLabel(name: String, frame: int) {
            super();
            ctor(name, frame);
        }

        private native function ctor(name: String, frame: int): void;
        public native function get name(): String;
        public native function get frame(): int;
    }
}
