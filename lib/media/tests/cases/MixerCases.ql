package {
    import vantel.media.AudioPlaybackMode;
    import vantel.media.SoundMixer;
    import vantel.media.SoundTransform;
    import vantel.utils.ByteArray;

    public class MixerCases {
        private static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label, "no error");
            } catch (e: Error) {
                trace(label, e);
            }
        }

        public static function main(): void {
            // The global transform: a fresh object each read, the value set.
            var t: SoundTransform = SoundMixer.soundTransform;
            trace("transform", t.volume, t.pan, t != SoundMixer.soundTransform);
            SoundMixer.soundTransform = new SoundTransform(0.5, -1);
            t = SoundMixer.soundTransform;
            trace("transform", t.volume, t.pan, t.leftToLeft, t.rightToRight);
            attempt("null transform", function (): void { SoundMixer.soundTransform = null; });

            trace("bufferTime", SoundMixer.bufferTime);
            SoundMixer.bufferTime = 0;
            SoundMixer.bufferTime = 12;
            trace("bufferTime", SoundMixer.bufferTime);
            attempt("negative bufferTime", function (): void { SoundMixer.bufferTime = -1; });
            trace("bufferTime", SoundMixer.bufferTime);

            // The modes; "ambient" is one only above API level 22 (the
            // player's is 13 here), and anything else leaves the mode as it
            // was.
            trace("mode", SoundMixer.audioPlaybackMode);
            SoundMixer.audioPlaybackMode = AudioPlaybackMode.VOICE;
            trace("mode", SoundMixer.audioPlaybackMode);
            attempt("mode ambient", function (): void { SoundMixer.audioPlaybackMode = AudioPlaybackMode.AMBIENT; });
            trace("mode", SoundMixer.audioPlaybackMode);
            attempt("mode Media", function (): void { SoundMixer.audioPlaybackMode = "Media"; });
            attempt("mode null", function (): void { SoundMixer.audioPlaybackMode = null; });
            trace("mode", SoundMixer.audioPlaybackMode);
            SoundMixer.audioPlaybackMode = AudioPlaybackMode.MEDIA;
            trace("mode", SoundMixer.audioPlaybackMode);

            trace("speakerphone", SoundMixer.useSpeakerphoneForVoice);
            SoundMixer.useSpeakerphoneForVoice = true;
            trace("speakerphone", SoundMixer.useSpeakerphoneForVoice);
            SoundMixer.useSpeakerphoneForVoice = false;

            // Nothing plays: no sound is out of reach, the spectrum is silent.
            trace("inaccessible", SoundMixer.areSoundsInaccessible());
            SoundMixer.stopAll();
            var out: ByteArray = new ByteArray();
            out.writeUTFBytes("old content");
            SoundMixer.computeSpectrum(out, true, 1);
            var sum: Number = 0;
            while (out.bytesAvailable > 0) sum += Math.abs(out.readFloat());
            trace("spectrum", out.length, sum);
            attempt("spectrum null", function (): void { SoundMixer.computeSpectrum(null); });
            attempt("spectrum stretch", function (): void { SoundMixer.computeSpectrum(out, false, -1); });
            SoundMixer.soundTransform = new SoundTransform();
        }
    }
}
