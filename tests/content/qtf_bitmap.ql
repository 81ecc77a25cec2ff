// A texture container loaded as an image: an 8 x 8 container of raw block
// families with four levels shows as one 24 x 12 picture, its DXT family at
// x 0, PVRTC at 8 and ETC1 at 16, level 1 at (0, 8), levels 2 and 3 to its
// right; each block is of one colour, worked out by hand from the formats
// (PVRTC: 5/8 of white over black, 159; the areas no level fills read
// opaque black, the container having no alpha). A container without its
// level count is no image. A 256 x 256 container of nine levels shows as
// 768 x 384 with its families at x 0, 256 and 512 and levels 1 to 3 at
// (0, 256), (128, 256) and (192, 256).
package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        // The large picture's loader, reachable until it is shown.
        private var largeLoader:Loader;

        public function Main() {
            var good:Loader = new Loader();
            good.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                var shown:Bitmap = good.content as Bitmap;
                trace("size " + shown.bitmapData.width + " x " + shown.bitmapData.height);
                var points:Array = [[0, 0], [7, 7], [8, 0], [15, 7], [12, 9], [16, 0], [23, 7], [0, 8], [3, 11], [4, 8], [6, 8],
                                    [7, 8], [16, 8], [20, 8], [22, 8], [0, 0]];
                for each (var p:Array in points)
                    trace("(" + p[0] + ", " + p[1] + ") " + shown.bitmapData.getPixel32(p[0], p[1]).toString(16));
                large();
            });
            good.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("io error " + e.text);
            });
            good.loadBytes(container());

            var bad:Loader = new Loader();
            bad.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("no level count: io error");
            });
            bad.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                trace("no level count: shown");
            });
            var nine:ByteArray = new ByteArray();
            for each (var b:int in [0x51, 0x54, 0x46, 0, 0, 0, 3, 3, 3]) nine.writeByte(b);
            bad.loadBytes(nine);
        }

        // A 256 x 256 container of nine levels: 768 x 384, the families at x
        // 0, 256 and 512, level 1 at (0, 256), level 2 at (128, 256), level 3
        // at (192, 256); each level of its own DXT and ETC1 colour.
        private function large():void {
            var loader:Loader = new Loader();
            largeLoader = loader;
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                var shown:BitmapData = (loader.content as Bitmap).bitmapData;
                trace("256 x 256: size " + shown.width + " x " + shown.height);
                var points:Array = [[0, 0], [255, 255], [256, 0], [511, 255], [512, 0], [767, 255], [0, 256], [127, 383],
                                    [128, 256], [191, 319], [192, 256], [256, 256], [512, 256], [640, 256], [767, 383]];
                for each (var p:Array in points)
                    trace("(" + p[0] + ", " + p[1] + ") " + shown.getPixel32(p[0], p[1]).toString(16));
            });
            var out:ByteArray = new ByteArray();
            for each (var b:int in [0x51, 0x54, 0x46, 0, 0, 0, 3, 8, 8, 9]) out.writeByte(b);
            var colours:Array = [0xF800, 0x07E0, 0x001F, 0xFFFF];
            var etc:Array = [[15, 0, 0], [0, 15, 0], [0, 0, 15], [8, 8, 8]];
            for (var level:int = 0; level < 9; level++) {
                var side:int = 256 >> level;
                var blocks:int = Math.max(1, side / 4) * Math.max(1, side / 4);
                section(out, dxt1(colours[level % 4], blocks));
                section(out, pvrtc(Math.max(2, side / 4) * Math.max(2, side / 4)));
                section(out, etc1(etc[level % 4][0], etc[level % 4][1], etc[level % 4][2], blocks));
            }
            loader.loadBytes(out);
        }

        private static function section(out:ByteArray, bytes:Array):void {
            out.writeByte(bytes.length >> 16);
            out.writeByte(bytes.length >> 8);
            out.writeByte(bytes.length);
            for each (var b:int in bytes) out.writeByte(b);
        }

        // count blocks of one DXT1 colour (both endpoints, indices 0).
        private static function dxt1(colour:int, count:int):Array {
            var out:Array = [];
            for (var i:int = 0; i < count; i++) out.push(colour & 255, colour >> 8, colour & 255, colour >> 8, 0, 0, 0, 0);
            return out;
        }

        // count ETC1 blocks of individual 4-bit colours r, g, b, table 0,
        // every pixel index 0 (adds 2).
        private static function etc1(r:int, g:int, b:int, count:int):Array {
            var out:Array = [];
            for (var i:int = 0; i < count; i++) out.push(r * 17, g * 17, b * 17, 0, 0, 0, 0, 0);
            return out;
        }

        // The PVRTC blocks of a level (2 x 2 up to 8 x 8): colour A opaque
        // black, B opaque white, every modulation 2.
        private static function pvrtc(count:int = 4):Array {
            var out:Array = [];
            for (var i:int = 0; i < count; i++) out.push(0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x80, 0xFF, 0xFF);
            return out;
        }

        private static function container():ByteArray {
            var out:ByteArray = new ByteArray();
            // Code 3, 8 x 8, four levels.
            for each (var b:int in [0x51, 0x54, 0x46, 0, 0, 0, 3, 3, 3, 4]) out.writeByte(b);
            var colours:Array = [0xF800, 0x07E0, 0x001F, 0xFFFF];
            var etc:Array = [[15, 0, 0], [0, 15, 0], [0, 0, 15], [8, 8, 8]];
            for (var level:int = 0; level < 4; level++) {
                var blocks:int = level == 0 ? 4 : 1;
                section(out, dxt1(colours[level], blocks));
                section(out, pvrtc());
                section(out, etc1(etc[level][0], etc[level][1], etc[level][2], blocks));
            }
            return out;
        }
    }
}
