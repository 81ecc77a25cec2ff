package vantel.media {
    import vantel.utils.ByteArray;

    // The process's sound mixer as this player sees it: the transform over
    // all of the player's sound, stopping every sound the caller may reach,
    // the buffer time, the device's playback mode, and the spectrum of what
    // is playing now.
    [native(cls="SoundMixerClass", methods="auto")]
    public final class SoundMixer {
        public function SoundMixer() {
        }

        public static native function stopAll(): void;
        public static native function computeSpectrum(outputArray: ByteArray, FFTMode: Boolean = false, stretchFactor: int = 0): void;
        public static native function get bufferTime(): int;
        public static native function set bufferTime(value: int): void;
        public static native function get soundTransform(): SoundTransform;
        public static native function set soundTransform(sndTransform: SoundTransform): void;
        public static native function areSoundsInaccessible(): Boolean;
        public static native function get audioPlaybackMode(): String;
        public static native function set audioPlaybackMode(value: String): void;
        public static native function get useSpeakerphoneForVoice(): Boolean;
        public static native function set useSpeakerphoneForVoice(value: Boolean): void;
    }
}
