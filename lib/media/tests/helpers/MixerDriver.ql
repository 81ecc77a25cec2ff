package {
    import vantel.media.Sound;
    import vantel.media.SoundMixer;
    import vantel.media.SoundTransform;
    import vantel.utils.ByteArray;

    // What the C++ tests of the mixer class and of generated sound call
    // from content code.
    public class MixerDriver {
        public static function spectrumTone(): Sound {
            return new SpectrumTone();
        }

        public static function spectrum(out: ByteArray, fft: Boolean, stretch: int): void {
            try {
                SoundMixer.computeSpectrum(out, fft, stretch);
                trace("spectrum", out.length, out.position);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function setVolume(volume: Number): void {
            try {
                SoundMixer.soundTransform = new SoundTransform(volume);
                trace("volume", SoundMixer.soundTransform.volume);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function setBufferTime(value: int): void {
            try {
                SoundMixer.bufferTime = value;
                trace("bufferTime", SoundMixer.bufferTime);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function stopAll(): void {
            SoundMixer.stopAll();
        }

        public static function inaccessible(): Boolean {
            return SoundMixer.areSoundsInaccessible();
        }

        public static function setMode(mode: String): void {
            SoundMixer.audioPlaybackMode = mode;
        }

        // Sets the mode and traces the outcome and the mode then.
        public static function trySetMode(mode: String): void {
            try {
                SoundMixer.audioPlaybackMode = mode;
                trace("mode", mode, "ok", SoundMixer.audioPlaybackMode);
            } catch (e: Error) {
                trace("mode", mode, e, SoundMixer.audioPlaybackMode);
            }
        }

        public static function importPcm(s: Sound, bytes: ByteArray, samples: uint, format: String, stereo: Boolean,
                                         rate: Number): void {
            try {
                s.loadPCMFromByteArray(bytes, samples, format, stereo, rate);
                trace("imported", s.bytesLoaded);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function generated(): Sound {
            return new Sound();
        }
    }
}
