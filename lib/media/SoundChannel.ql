package vantel.media {
    import vantel.events.EventDispatcher;

    // One playing of a Sound, made by Sound.play: its position, its output
    // peaks and its transform; "soundComplete" when it ends by itself.
    [native(cls="SoundChannelClass", instance="SoundChannelObject", gc="exact", methods="auto")]
    public final class SoundChannel extends EventDispatcher {
        public function SoundChannel() {
        }

        public native function get position(): Number;
        public native function get soundTransform(): SoundTransform;
        public native function set soundTransform(sndTransform: SoundTransform): void;
        public native function stop(): void;
        public native function get leftPeak(): Number;
        public native function get rightPeak(): Number;
    }
}
