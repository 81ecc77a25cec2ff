// Display objects drawn into bitmaps: the draw's matrix stands in for the
// shape's own, the clip and the bitmap's bounds cut it, a child is drawn
// through its parent, objects on no display list draw as well (again after
// a change, and once put on the stage), and the quality names are exact.
package {
    import vantel.display.*;
    import vantel.geom.ColorTransform;
    import vantel.geom.Matrix;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            var square: Shape = new Shape();
            square.graphics.beginFill(0xFF0000);
            square.graphics.drawRect(0, 0, 4, 4);
            square.graphics.endFill();
            square.x = 100;
            addChild(square);

            var b: BitmapData = new BitmapData(8, 8, false, 0x000000);
            b.draw(square);
            trace("drawn at the origin " + hex(b.getPixel(0, 0)) + " " + hex(b.getPixel(3, 3)) + " " + hex(b.getPixel(4, 4)));

            var moved: BitmapData = new BitmapData(8, 8, false, 0x000000);
            moved.draw(square, new Matrix(1, 0, 0, 1, 5, 2));
            trace("moved " + hex(moved.getPixel(4, 2)) + " " + hex(moved.getPixel(5, 2)) + " " + hex(moved.getPixel(7, 5)));

            var clipped: BitmapData = new BitmapData(8, 8, true, 0);
            clipped.draw(square, null, null, null, new Rectangle(1, 1, 2, 2));
            trace("clipped " + hex(clipped.getPixel32(0, 0)) + " " + hex(clipped.getPixel32(1, 1)) + " " +
                  hex(clipped.getPixel32(2, 2)) + " " + hex(clipped.getPixel32(3, 3)));

            var holder: Sprite = new Sprite();
            addChild(holder);
            holder.addChild(square);
            var scaled: BitmapData = new BitmapData(8, 8, false, 0x000000);
            scaled.drawWithQuality(holder, new Matrix(0.5, 0, 0, 0.5, -50, 0), null, null, null, false, "low");
            trace("child through its parent, scaled " + hex(scaled.getPixel(0, 0)) + " " + hex(scaled.getPixel(1, 1)) +
                  " " + hex(scaled.getPixel(2, 2)));

            var loose: Shape = new Shape();
            loose.graphics.beginFill(0x0000FF);
            loose.graphics.drawRect(0, 0, 4, 4);
            var offList: BitmapData = new BitmapData(8, 8, false, 0x000000);
            offList.draw(loose);
            trace("on no list " + hex(offList.getPixel(1, 1)) + " " + hex(offList.getPixel(4, 4)));
            loose.graphics.beginFill(0x00FF00);
            loose.graphics.drawRect(0, 0, 2, 2);
            offList.draw(loose, new Matrix(1, 0, 0, 1, 1, 1));
            trace("changed and moved " + hex(offList.getPixel(0, 0)) + " " + hex(offList.getPixel(1, 1)) + " " +
                  hex(offList.getPixel(4, 4)));
            var looseParent: Sprite = new Sprite();
            looseParent.addChild(loose);
            var throughParent: BitmapData = new BitmapData(8, 8, false, 0x000000);
            throughParent.draw(looseParent, new Matrix(2, 0, 0, 2, 0, 0));
            trace("through a parent on no list " + hex(throughParent.getPixel(3, 3)) + " " +
                  hex(throughParent.getPixel(7, 7)));
            addChild(looseParent);
            var afterStage: BitmapData = new BitmapData(8, 8, false, 0x000000);
            afterStage.draw(looseParent);
            trace("then on the stage " + hex(afterStage.getPixel(0, 0)) + " " + hex(afterStage.getPixel(3, 3)));

            for each (var q: String in ["low", "medium", "high", "best", "8x8", "8x8linear", "16x16", "16x16linear",
                                        "BEST", "Low", ""]) {
                try {
                    var t: BitmapData = new BitmapData(2, 2, false, 0);
                    t.drawWithQuality(square, null, null, null, null, false, q);
                    trace("quality " + q + " " + hex(t.getPixel(1, 1)));
                } catch (e: Error) {
                    trace("quality " + q + " error " + e.errorID);
                }
            }
            try {
                b.draw(null);
            } catch (e: Error) {
                trace("null source " + e.errorID);
            }
        }

        private static function hex(v: uint): String {
            return "0x" + v.toString(16).toUpperCase();
        }
    }
}
