package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    // A bitmap of 5 × 3 pixels repeated over the whole stage.
    public class GraphicsTileCases {
        public static function main(g: Array, stage: Array): int {
            var tile: BitmapData = new BitmapData(5, 3, false);
            for (var y: int = 0; y < 3; y++)
                for (var x: int = 0; x < 5; x++) tile.setPixel(x, y, (x * 50) << 16 | (y * 100) << 8 | 200);
            stage[0].beginBitmapFill(tile);
            stage[0].drawRect(0, 0, 120, 80);
            g[0].beginBitmapFill(tile, null, false, true);
            g[0].lineBitmapStyle(tile);
            g[0].beginBitmapFill(tile, new Matrix(NaN, 0.5, 0, 1, NaN, -2.55));
            trace("tiled", tile.getPixel(4, 2).toString(16));
            return 1;
        }
    }
}
