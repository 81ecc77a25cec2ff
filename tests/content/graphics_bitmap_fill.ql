// A class bound to an embedded image fills a rectangle, as the game draws
// its background: the fill reads back with a bitmap holding the image's
// pixels, the fill's matrix in pixels and the rectangle's path; a disposed
// bitmap is refused.
package {
    import vantel.display.BitmapData;

    public class Tile extends BitmapData {
        public function Tile() {
            super(0, 0);
        }
    }
}

package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    public class Main extends Sprite {
        public function Main() {
            var tile: Tile = new Tile();
            trace("tile " + tile.width + " x " + tile.height + " " + pixels(tile));
            graphics.beginBitmapFill(tile);
            graphics.drawRect(0, 0, 12, 6);
            graphics.beginBitmapFill(tile, new Matrix(2, 0, 0, 2, 1.5, -3), false, true);
            graphics.drawRect(20, 0, 6, 4);
            graphics.endFill();
            trace("size " + width + " x " + height);
            for each (var item: Object in graphics.readGraphicsData()) {
                if (item is GraphicsBitmapFill) {
                    var m: Matrix = item.matrix;
                    trace("bitmap fill " + item.bitmapData.width + " x " + item.bitmapData.height + " " +
                          pixels(item.bitmapData) + " same object " + (item.bitmapData == tile) +
                          " matrix " + m.a + " " + m.b + " " + m.c + " " + m.d + " " + m.tx + " " + m.ty);
                } else if (item is GraphicsPath) {
                    trace("path " + item.data.join(","));
                } else if (item is GraphicsEndFill) {
                    trace("end");
                }
            }
            var gone: BitmapData = new Tile();
            gone.dispose();
            try {
                graphics.beginBitmapFill(gone);
            } catch (e: Error) {
                trace("disposed " + e.errorID);
            }
        }

        private static function pixels(b: BitmapData): String {
            var out: Array = [];
            for (var y: int = 0; y < b.height; y++)
                for (var x: int = 0; x < b.width; x++) out.push(b.getPixel32(x, y).toString(16));
            return out.join(",");
        }
    }
}
