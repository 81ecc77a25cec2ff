package {
    import vantel.display.BitmapData;
    import vantel.display.JPEGEncoderOptions;
    import vantel.display.JPEGXREncoderOptions;
    import vantel.display.PNGEncoderOptions;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    // The lines starting "image" carry encoded streams in hex; the decoders
    // in differential/encoded_images.py check them against the "set" and
    // "pixels" lines.
    public class BitmapEncodeCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return e.toString();
            }
            return "no error";
        }

        static function hexBytes(b: ByteArray, from: uint): String {
            var out: String = "";
            for (var i: uint = from; i < b.length; i++) out += (b[i] < 16 ? "0" : "") + b[i].toString(16);
            return out;
        }

        static function pixelLine(name: String, b: BitmapData): String {
            var out: String = "";
            for (var y: int = 0; y < b.height; y++)
                for (var x: int = 0; x < b.width; x++) {
                    var p: uint = b.getPixel32(x, y);
                    out += ("0000000" + p.toString(16)).substr(-8);
                }
            return "pixels " + name + " " + b.width + " " + b.height + " " + out;
        }

        // A smooth picture, with alpha falling to the right when transparent;
        // the words set are traced as the "set" line.
        static function picture(name: String, w: int, h: int, transparent: Boolean): BitmapData {
            var b: BitmapData = new BitmapData(w, h, transparent, 0);
            var words: String = "";
            for (var y: int = 0; y < h; y++)
                for (var x: int = 0; x < w; x++) {
                    var a: uint = transparent ? 255 - x * 12 : 255;
                    var word: uint = a << 24 | (40 + x * 8) << 16 | (200 - y * 6) << 8 | (90 + x * 3 + y * 4);
                    b.setPixel32(x, y, word);
                    words += ("0000000" + word.toString(16)).substr(-8);
                }
            trace("set " + name + " " + w + " " + h + " " + words);
            return b;
        }

        static function image(name: String, b: BitmapData, options: Object): void {
            trace("image " + name + " " + hexBytes(b.encode(b.rect, options), 0));
        }

        public static function main(): void {
            var opaque: BitmapData = picture("opaque", 16, 12, false);
            var clear: BitmapData = picture("clear", 16, 12, true);
            image("png opaque", opaque, new PNGEncoderOptions());
            image("png clear", clear, new PNGEncoderOptions(true));
            image("jpeg90 opaque", opaque, new JPEGEncoderOptions(90));
            image("jpeg90 clear", clear, new JPEGEncoderOptions(90));
            image("jxr0 opaque", opaque, new JPEGXREncoderOptions(0, "4:4:4"));
            image("jxr0 clear", clear, new JPEGXREncoderOptions(0, "auto", 7));
            image("jxr30 opaque", opaque, new JPEGXREncoderOptions(30, "4:2:0"));

            // A part of the bitmap, written from the array's position.
            var into: ByteArray = new ByteArray();
            into.writeUTFBytes("abc");
            into.position = 1;
            var back: ByteArray = opaque.encode(new Rectangle(2, 3, 5, 4), new PNGEncoderOptions(), into);
            trace("same array", back === into, "kept", String.fromCharCode(into[0]), "png at 1", into[1].toString(16),
                  into[2].toString(16), "position at end", into.position == into.length);
            trace("image png part " + hexBytes(into, 1));
            trace(pixelLine("part", (function (): BitmapData {
                var p: BitmapData = new BitmapData(5, 4, false, 0);
                p.copyPixels(opaque, new Rectangle(2, 3, 5, 4), new vantel.geom.Point(0, 0));
                return p;
            })()));

            // Qualities and options.
            trace("jpeg 100", opaque.encode(opaque.rect, new JPEGEncoderOptions(100)).length > 0);
            trace("jpeg 0", opaque.encode(opaque.rect, new JPEGEncoderOptions(0)).length > 0);
            trace("jpeg 101", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGEncoderOptions(101)); }));
            trace("jxr 101", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGXREncoderOptions(101)); }));
            trace("jxr 4:2:2", opaque.encode(opaque.rect, new JPEGXREncoderOptions(20, "4:2:2")).length > 0);
            trace("jxr padded", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGXREncoderOptions(20, "4:2:2 ")); }));
            trace("jxr AUTO", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGXREncoderOptions(20, "AUTO")); }));
            trace("jxr null space", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGXREncoderOptions(20, null)); }));
            trace("jxr trim 256", errorOf(function (): void { opaque.encode(opaque.rect, new JPEGXREncoderOptions(20, "auto", 256)); }));

            // JPEG's limit is on the whole bitmap, whatever the rectangle.
            var wide: BitmapData = new BitmapData(65501, 1, false, 0);
            trace("jpeg of a bitmap 65501 wide",
                  errorOf(function (): void { wide.encode(new Rectangle(0, 0, 1, 1), new JPEGEncoderOptions()); }),
                  "png", wide.encode(new Rectangle(0, 0, 1, 1), new PNGEncoderOptions()).length > 0);
            wide.dispose();

            // Argument checks.
            var gone: BitmapData = new BitmapData(2, 2);
            gone.dispose();
            trace("outside", errorOf(function (): void { opaque.encode(new Rectangle(20, 0, 4, 4), new PNGEncoderOptions()); }));
            trace("empty", errorOf(function (): void { opaque.encode(new Rectangle(0, 0, 0, 4), new PNGEncoderOptions()); }));
            trace("null rectangle", errorOf(function (): void { opaque.encode(null, new PNGEncoderOptions()); }));
            trace("null compressor", errorOf(function (): void { opaque.encode(opaque.rect, null); }));
            trace("undefined compressor", errorOf(function (): void { opaque.encode(opaque.rect, undefined); }));
            trace("other compressor", errorOf(function (): void { opaque.encode(opaque.rect, {quality: 80}); }),
                  errorOf(function (): void { opaque.encode(opaque.rect, 5); }));
            trace("disposed", errorOf(function (): void { gone.encode(null, null); }));
        }
    }
}
