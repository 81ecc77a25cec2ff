// Script drawings: solid and gradient fills with strokes, a path drawn
// under both winding rules, triangles textured by u, v, t with and without
// culling and shapes under blend modes.
package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    public class Main extends Sprite {
        public function Main() {
            var plain: Shape = new Shape();
            plain.graphics.lineStyle(4, 0x202020);
            plain.graphics.beginFill(0xE08030);
            plain.graphics.drawRect(10, 10, 60, 40);
            plain.graphics.endFill();
            plain.graphics.lineStyle();
            plain.graphics.beginFill(0x3050C0, 0.6);
            plain.graphics.drawCircle(70, 50, 24);
            plain.graphics.endFill();
            var ramp: Matrix = new Matrix();
            ramp.createGradientBox(80, 40, 0, 110, 10);
            plain.graphics.beginGradientFill("linear", [0xFF0000, 0x00C000, 0x0000FF], [1, 1, 1], [0, 128, 255],
                                             ramp);
            plain.graphics.drawRoundRect(110, 10, 80, 40, 16, 16);
            plain.graphics.endFill();
            addChild(plain);

            // Two overlapping squares in one path: the overlap is a hole
            // under the even-odd rule and filled under the non-zero rule.
            var commands: Vector.<int> = new <int>[1, 2, 2, 2, 2, 1, 2, 2, 2, 2];
            var data: Vector.<Number> = new <Number>[0, 0, 40, 0, 40, 40, 0, 40, 0, 0,
                                                     20, 20, 60, 20, 60, 60, 20, 60, 20, 20];
            var paths: Shape = new Shape();
            paths.graphics.beginFill(0x208040);
            paths.graphics.drawPath(commands, data, "evenOdd");
            paths.graphics.endFill();
            paths.x = 10;
            paths.y = 80;
            addChild(paths);
            var winding: Shape = new Shape();
            winding.graphics.beginFill(0x802040);
            winding.graphics.drawPath(commands, data, "nonZero");
            winding.graphics.endFill();
            winding.x = 80;
            winding.y = 80;
            addChild(winding);

            // A checker bitmap over two triangles by u, v, t, then the
            // same pair with one of them facing away and culled.
            var checker: BitmapData = new BitmapData(8, 8, false, 0);
            for (var y: int = 0; y < 8; ++y)
                for (var x: int = 0; x < 8; ++x)
                    checker.setPixel(x, y, ((x >> 2) + (y >> 2)) % 2 == 0 ? 0xF0F040 : 0x4040A0);
            var vertices: Vector.<Number> = new <Number>[0, 0, 64, 0, 64, 48, 0, 48];
            var indices: Vector.<int> = new <int>[0, 1, 2, 0, 2, 3];
            var uvt: Vector.<Number> = new <Number>[0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1];
            var textured: Shape = new Shape();
            textured.graphics.beginBitmapFill(checker, null, false, false);
            textured.graphics.drawTriangles(vertices, indices, uvt);
            textured.graphics.endFill();
            textured.x = 150;
            textured.y = 80;
            addChild(textured);
            var culled: Shape = new Shape();
            culled.graphics.beginBitmapFill(checker, null, false, false);
            culled.graphics.drawTriangles(vertices, new <int>[0, 1, 2, 0, 3, 2], uvt, "negative");
            culled.graphics.endFill();
            culled.x = 230;
            culled.y = 80;
            addChild(culled);

            // Shapes over a grey bar under the blend modes GL blending
            // gives exactly.
            var bar: Shape = new Shape();
            bar.graphics.beginFill(0x808080);
            bar.graphics.drawRect(100, 150, 200, 70);
            bar.graphics.endFill();
            addChild(bar);
            var modes: Array = ["multiply", "add", "subtract"];
            for (var m: int = 0; m < modes.length; ++m) {
                var spot: Shape = new Shape();
                spot.graphics.beginFill(0x40C0F0);
                spot.graphics.drawRect(0, 0, 30, 50);
                spot.graphics.endFill();
                spot.x = 110 + m * 38;
                spot.y = 160;
                spot.blendMode = modes[m];
                addChild(spot);
            }
        }
    }
}
