// A class bound to an embedded image fills a rectangle, as the game draws
// its background: the fill reads back with a bitmap holding the image's
// pixels, the fill's matrix in pixels and the rectangle's path; a disposed
// bitmap is refused. The matrices read back are those given, in single
// precision (an identity reads back as exactly 1): plain, scaled, rotated
// and stretched bitmap fills, a line's bitmap and gradient fills, gradient
// fills with and without a box, and a child's fill through the child's own
// matrix. Translations come back in whole pixels.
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
                    trace("bitmap fill " + item.bitmapData.width + " x " + item.bitmapData.height + " " +
                          pixels(item.bitmapData) + " same object " + (item.bitmapData == tile) +
                          " matrix " + matrixText(item.matrix));
                } else if (item is GraphicsPath) {
                    trace("path " + item.data.join(","));
                } else if (item is GraphicsEndFill) {
                    trace("end");
                }
            }
            readBackMatrices(tile);
            var gone: BitmapData = new Tile();
            gone.dispose();
            try {
                graphics.beginBitmapFill(gone);
            } catch (e: Error) {
                trace("disposed " + e.errorID);
            }
        }

        private function readBackMatrices(tile: BitmapData): void {
            var shape: Sprite = new Sprite();
            var g: Graphics = shape.graphics;
            g.beginBitmapFill(tile, new Matrix(0, 0.5, -0.5, 0, 10.25, 4.75));
            g.drawRect(40, 0, 6, 4);
            g.beginBitmapFill(tile, new Matrix(0.3, 0, 0, 1.7, -7, 8));
            g.drawRect(60, 0, 6, 4);
            g.endFill();
            var box: Matrix = new Matrix();
            box.createGradientBox(100, 50, 0, 10, 20);
            g.beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 0.5], [0, 255], box);
            g.drawRect(0, 20, 100, 50);
            g.beginGradientFill("radial", [0xFF0000, 0x0000FF], [1, 1], [0, 255]);
            g.drawRect(0, 80, 10, 10);
            g.endFill();
            g.lineStyle(3, 0x00FF00);
            g.moveTo(0, 100);
            g.lineTo(50, 100);
            g.lineStyle(5);
            g.lineBitmapStyle(tile, new Matrix(1, 0, 0, 1, 2, 3));
            g.moveTo(0, 110);
            g.lineTo(50, 110);
            g.lineStyle(7);
            g.lineGradientStyle("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255], box);
            g.moveTo(0, 120);
            g.lineTo(50, 120);
            g.lineStyle();
            var child: Shape = new Shape();
            child.x = 30;
            child.y = 4;
            child.scaleX = 2;
            child.graphics.beginBitmapFill(tile);
            child.graphics.drawRect(0, 0, 3, 2);
            shape.addChild(child);
            for each (var item: Object in g.readGraphicsData()) {
                if (item is GraphicsStroke)
                    trace("stroke " + item.thickness + (item.fill ? " " + fillText(item.fill) : ""));
                else if (item is GraphicsPath)
                    trace("path " + item.data.join(","));
                else if (item is GraphicsEndFill)
                    trace("end");
                else
                    trace(fillText(item));
            }
        }

        private static function fillText(item: Object): String {
            if (item is GraphicsBitmapFill) return "bitmap " + matrixText(item.matrix);
            if (item is GraphicsGradientFill) return "gradient " + item.type + " " + matrixText(item.matrix);
            if (item is GraphicsSolidFill) return "solid " + item.color.toString(16);
            return String(item);
        }

        private static function matrixText(m: Matrix): String {
            return m.a + " " + m.b + " " + m.c + " " + m.d + " " + m.tx + " " + m.ty;
        }

        private static function pixels(b: BitmapData): String {
            var out: Array = [];
            for (var y: int = 0; y < b.height; y++)
                for (var x: int = 0; x < b.width; x++) out.push(b.getPixel32(x, y).toString(16));
            return out.join(",");
        }
    }
}
