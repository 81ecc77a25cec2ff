package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.BitmapDataChannel;
    import vantel.display.BitmapEncodingColorSpace;
    import vantel.display.JPEGEncoderOptions;
    import vantel.display.JPEGXREncoderOptions;
    import vantel.display.PNGEncoderOptions;
    import vantel.display.PixelSnapping;

    public class BitmapClassesCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return e.toString();
            }
            return "no error";
        }

        public static function main(): void {
            trace("channels", BitmapDataChannel.RED, BitmapDataChannel.GREEN, BitmapDataChannel.BLUE,
                  BitmapDataChannel.ALPHA,
                  BitmapDataChannel.RED | BitmapDataChannel.GREEN | BitmapDataChannel.BLUE);
            trace("snapping", PixelSnapping.NEVER, PixelSnapping.ALWAYS, PixelSnapping.AUTO);
            trace("colour spaces", BitmapEncodingColorSpace.COLORSPACE_AUTO, BitmapEncodingColorSpace.COLORSPACE_4_4_4,
                  BitmapEncodingColorSpace.COLORSPACE_4_2_2, BitmapEncodingColorSpace.COLORSPACE_4_2_0);
            var xr: JPEGXREncoderOptions = new JPEGXREncoderOptions();
            trace("jpeg-xr defaults", xr.quantization, xr.colorSpace, xr.trimFlexBits);
            xr = new JPEGXREncoderOptions(300, "4:2:0", 2);
            trace("jpeg-xr given", xr.quantization, xr.colorSpace, xr.trimFlexBits);
            trace("jpeg", new JPEGEncoderOptions().quality, new JPEGEncoderOptions(5).quality);
            trace("png", new PNGEncoderOptions().fastCompression, new PNGEncoderOptions(true).fastCompression);

            var b: Bitmap = new Bitmap();
            trace("new Bitmap", b.bitmapData, b.pixelSnapping, b.smoothing);
            trace("AUTO", errorOf(function (): void { b.pixelSnapping = "AUTO"; }), b.pixelSnapping);
            trace("null snapping", errorOf(function (): void { b.pixelSnapping = null; }));
            b.pixelSnapping = PixelSnapping.NEVER;
            b.smoothing = true;
            trace("set", b.pixelSnapping, b.smoothing);

            // A new bitmap data starts the modes over.
            var data: BitmapData = new BitmapData(2, 2);
            b.bitmapData = data;
            trace("replaced", b.bitmapData == data, b.pixelSnapping, b.smoothing);
            var shown: Bitmap = new Bitmap(data, PixelSnapping.ALWAYS, true);
            trace("given", shown.bitmapData == data, shown.pixelSnapping, shown.smoothing);
            trace("bad snapping in constructor", errorOf(function (): void { new Bitmap(data, "sometimes"); }));

            data.dispose();
            b.bitmapData = data;
            trace("disposed accepted", b.bitmapData == data);
            b.bitmapData = null;
            trace("null", b.bitmapData, b.pixelSnapping);
        }
    }
}
