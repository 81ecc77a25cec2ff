package {
    import vantel.events.ProgressEvent;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.utils.ByteArray;

    public class ErrorCases {
        private static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label, "no error");
            } catch (e: Error) {
                trace(label, e);
            }
        }

        public static function main(): void {
            // A class without a linked sound stays empty and cannot play.
            var empty: UnlinkedSound = new UnlinkedSound();
            trace("unlinked", empty.length, empty.bytesLoaded, empty.bytesTotal, empty.url, empty.isBuffering);
            attempt("play empty", function (): void { empty.play(); });
            attempt("play plain", function (): void { new Sound().play(); });

            // One load source only.
            var tone: EmbeddedTone = new EmbeddedTone();
            trace("tone", tone.length, tone.bytesLoaded, tone.bytesTotal);
            attempt("second load", function (): void { tone.load(null); });
            var plain: Sound = new Sound();
            plain.load({url: "http://cases.example/a.mp3"});
            attempt("load after load", function (): void { plain.load({url: "http://cases.example/b.mp3"}); });
            attempt("close", function (): void { plain.close(); });
            attempt("close again", function (): void { plain.close(); });
            attempt("close without load", function (): void { new Sound().close(); });
            attempt("digest", function (): void { new Sound().load({url: "http://cases.example/a.mp3", digest: "x"}); });
            attempt("refused", function (): void { new Sound().load({url: "http://denied.example/song.mp3"}); });
            attempt("verdict without entry", function (): void { new Sound().load({url: "ftp://odd.example/song.mp3"}); });

            // The channel's transform may not be null.
            var channel: SoundChannel = tone.play();
            attempt("null transform", function (): void { channel.soundTransform = null; });
            channel.stop();

            // Byte arrays: null, an empty length, one byte past the array.
            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("0123456789");
            bytes.position = 4;
            attempt("null bytes", function (): void { new Sound().loadCompressedDataFromByteArray(null, 1); });
            attempt("length 0", function (): void { new Sound().loadCompressedDataFromByteArray(bytes, 0); });
            attempt("one past", function (): void { new Sound().loadCompressedDataFromByteArray(bytes, 7); });
            var exact: Sound = new Sound();
            exact.addEventListener("progress", function (e: ProgressEvent): void {
                trace("event", e.type, e.bytesLoaded + "/" + e.bytesTotal, e.target == exact);
                trace(e);
            });
            attempt("exact", function (): void { exact.loadCompressedDataFromByteArray(bytes, 6); });
            trace("position", bytes.position, "loaded", exact.bytesLoaded, exact.bytesTotal, exact.length);
            attempt("play bytes without frames", function (): void { exact.play(); });
        }
    }
}
