package vantel.media {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // A piece of sound: an embedded sound asset (a subclass linked to a
    // sound character, constructed without arguments), an MP3 stream from a
    // URL, or compressed bytes; play hands it to the mixer.
    // Its events: "open", "progress", "id3", "complete", "ioError",
    // "securityError" and, for generated sound, "sampleData". The request is
    // a URLRequest once the network classes exist; until then any object
    // with a url property.
    [native(cls="SoundClass", instance="SoundObject", gc="exact", methods="auto")]
    public class Sound extends EventDispatcher {
        public function Sound(stream: Object = null, context: SoundLoaderContext = null) {
            load(stream, context);
        }

        public function load(stream: Object, context: SoundLoaderContext = null): void {
            var effective: SoundLoaderContext = _buildLoaderContext(context);
            _load(stream, effective.checkPolicyFile, effective.bufferTime);
        }

        private function _buildLoaderContext(context: SoundLoaderContext): SoundLoaderContext {
            if (context == null) context = new SoundLoaderContext(1000, false);
            return context;
        }

        private native function _load(stream: Object, checkPolicyFile: Boolean, bufferTime: Number): void;
        public native function loadCompressedDataFromByteArray(bytes: ByteArray, bytesLength: uint): void;
        public native function loadPCMFromByteArray(bytes: ByteArray, samples: uint, format: String, stereo: Boolean = true, sampleRate: Number = 44100): void;
        public native function play(startTime: Number = 0, loops: int = 0, sndTransform: SoundTransform = null): SoundChannel;
        public native function close(): void;
        public native function extract(target: ByteArray, length: Number, startPosition: Number = -1): Number;
        public native function get url(): String;
        public native function get isURLInaccessible(): Boolean;
        public native function get length(): Number;
        public native function get isBuffering(): Boolean;
        public native function get bytesLoaded(): uint;
        public native function get bytesTotal(): int;
        public native function get id3(): ID3Info;
    }
}
