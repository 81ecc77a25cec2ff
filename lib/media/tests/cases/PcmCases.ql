package {
    import vantel.media.Sound;
    import vantel.utils.ByteArray;

    public class PcmCases {
        private static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label, "no error");
            } catch (e: Error) {
                trace(label, e);
            }
        }

        private static function shorts(n: int): ByteArray {
            var b: ByteArray = new ByteArray();
            for (var i: int = 0; i < n; ++i) b.writeShort(i * 100);
            b.position = 0;
            return b;
        }

        public static function main(): void {
            var s: Sound = new Sound();
            var b: ByteArray = shorts(200);
            // The checks in their order, each before anything changes.
            attempt("null array", function (): void { s.loadPCMFromByteArray(null, 10, null); });
            attempt("null format", function (): void { s.loadPCMFromByteArray(b, 10, null); });
            attempt("format int", function (): void { s.loadPCMFromByteArray(b, 0, "int", true, 0); });
            attempt("rate 1", function (): void { s.loadPCMFromByteArray(b, 10, "short", true, 1); });
            attempt("rate 96000.5", function (): void { s.loadPCMFromByteArray(b, 10, "short", true, 96000.5); });
            attempt("no samples", function (): void { s.loadPCMFromByteArray(b, 0, "short"); });
            attempt("too few bytes", function (): void { s.loadPCMFromByteArray(b, 101, "short"); });
            attempt("floats short", function (): void { s.loadPCMFromByteArray(b, 101, "float", false); });
            trace("untouched", b.position, s.bytesLoaded, s.length);

            // 100 stereo frames at 96 kHz: 45 frames at 44.1 kHz.
            attempt("rate 96000", function (): void { s.loadPCMFromByteArray(b, 100, "short", true, 96000); });
            trace("after", b.position, s.bytesLoaded, s.bytesTotal, s.length, s.isBuffering);
            // Extracting ends where the data does.
            var out: ByteArray = new ByteArray();
            trace("extract", s.extract(out, 100, 0), out.length);

            // Again over the same sound: the new data replaces the old.
            b.position = 0;
            s.loadPCMFromByteArray(b, 200, "short", false);
            trace("mono", b.position, s.bytesLoaded);
            out = new ByteArray();
            trace("extract", s.extract(out, 1000, 0), out.length);
            // Once imported a sound has data: no URL load any more.
            attempt("load after", function (): void { s.load({url: "http://cases.example/a.mp3"}); });
        }
    }
}
