package {
    import vantel.media.SoundTransform;
    import vantel.media.SoundLoaderContext;
    import vantel.media.SoundCodec;
    import vantel.media.AudioDecoder;
    import vantel.media.AudioPlaybackMode;
    import vantel.media.ID3Info;

    public class TransformCases {
        private static function gains(label: String, t: SoundTransform): void {
            trace(label, t.volume, t.leftToLeft, t.leftToRight, t.rightToRight, t.rightToLeft, t.pan);
        }

        public static function main(): void {
            gains("default", new SoundTransform());
            gains("0.3", new SoundTransform(0.3));
            // The pan through the gains: no clamping, NaN past either end.
            for each (var p: Number in [1, -1, 2, -2, 0.5]) {
                var t: SoundTransform = new SoundTransform();
                t.pan = p;
                gains("pan " + p, t);
            }
            var cross: SoundTransform = new SoundTransform(1, -0.5);
            cross.leftToRight = 0.5;
            gains("cross", cross);
            var odd: SoundTransform = new SoundTransform(5);
            odd.rightToLeft = NaN;
            gains("volume 5", odd);
            odd.volume = -1;
            trace("volume -1", odd.volume, odd.pan);

            var c: SoundLoaderContext = new SoundLoaderContext();
            trace("context", c.bufferTime, c.checkPolicyFile);
            c = new SoundLoaderContext(500, true);
            trace("context 500", c.bufferTime, c.checkPolicyFile);

            var info: ID3Info = new ID3Info();
            trace("id3info", info.songName, info.artist, info.album, info.year, info.comment, info.genre, info.track);
            info["TIT3"] = "dynamic";
            trace("dynamic", info["TIT3"]);

            trace("codecs", SoundCodec.NELLYMOSER, SoundCodec.SPEEX, SoundCodec.PCMA, SoundCodec.PCMU);
            trace("decoders", AudioDecoder.DOLBY_DIGITAL, AudioDecoder.DOLBY_DIGITAL_PLUS, AudioDecoder.DTS,
                  AudioDecoder.DTS_EXPRESS, AudioDecoder.DTS_HD_HIGH_RESOLUTION_AUDIO, AudioDecoder.DTS_HD_MASTER_AUDIO);
            trace("modes", AudioPlaybackMode.AMBIENT, AudioPlaybackMode.MEDIA, AudioPlaybackMode.VOICE);
        }
    }
}
