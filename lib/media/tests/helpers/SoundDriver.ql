package {
    import vantel.media.ID3Info;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.media.SoundLoaderContext;
    import vantel.media.SoundTransform;
    import vantel.utils.ByteArray;

    // What the C++ tests call to make and read sounds from content code.
    public class SoundDriver {
        public static function tone(): Sound {
            return new EmbeddedTone();
        }

        public static function lowTone(): Sound {
            return new EmbeddedLowTone();
        }

        public static function streamed(url: String, context: SoundLoaderContext = null): Sound {
            var s: Sound = new Sound();
            s.load({url: url}, context);
            return s;
        }

        public static function playAt(s: Sound, volume: Number, loops: int = 0): SoundChannel {
            return s.play(0, loops, new SoundTransform(volume));
        }

        public static function describe(s: Sound): void {
            trace("length", s.length, "buffering", s.isBuffering, "loaded", s.bytesLoaded, s.bytesTotal);
        }

        public static function url(s: Sound): void {
            trace("url", s.url, s.isURLInaccessible);
        }

        public static function id3(s: Sound): void {
            var i: ID3Info = s.id3;
            trace("id3", i.songName, i.artist, i.album, i.year, i.comment, i.genre, i.track);
            for each (var id: String in ["TIT2", "TPE1", "TXXX", "COMM"])
                if (i.hasOwnProperty(id)) trace(" ", id, i[id]);
        }

        public static function volumeOf(c: SoundChannel): Number {
            return c.soundTransform.volume;
        }

        public static function load(s: Sound, url: String): void {
            s.load({url: url});
        }

        public static function loadBytes(s: Sound, bytes: ByteArray, length: uint): void {
            try {
                s.loadCompressedDataFromByteArray(bytes, length);
                trace("loaded", length);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function tryLoad(url: String): void {
            try {
                new Sound().load({url: url});
                trace("loading", url);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function tryId3(s: Sound): void {
            try {
                id3(s);
            } catch (e: Error) {
                trace(e);
            }
        }

        public static function streamedWith(url: String, bufferTime: Number, checkPolicyFile: Boolean): Sound {
            return streamed(url, new SoundLoaderContext(bufferTime, checkPolicyFile));
        }

        public static function bytes(): ByteArray {
            return new ByteArray();
        }

        public static function transformOf(c: SoundChannel): void {
            var t: SoundTransform = c.soundTransform;
            trace("transform", t.volume, t.leftToLeft, t.leftToRight, t.rightToRight, t.rightToLeft);
        }

        public static function setVolume(c: SoundChannel, volume: Number): void {
            c.soundTransform = new SoundTransform(volume);
        }
    }
}
