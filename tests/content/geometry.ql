// Points, rectangles, matrices and colour transforms in content, as the
// edge lists have them, and the same classes handed out by display natives
// (a scroll rectangle stored from its edges, a point taken to the stage,
// drawn bounds), which make them through the script constructors.
package {
    import vantel.display.BlendMode;
    import vantel.display.GraphicsPathCommand;
    import vantel.display.Sprite;
    import vantel.geom.ColorTransform;
    import vantel.geom.Matrix;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            var m: Matrix = new Matrix(2, 0, 0, 4, 10, 20);
            m.invert();
            var singular: Matrix = new Matrix(1, 2, 2, 4, 5, 5);
            singular.invert();
            trace("invert " + m + " singular " + singular);
            var box: Matrix = new Matrix();
            box.createGradientBox(0, 0);
            trace("createGradientBox(0, 0) " + box + ", c is -0: " + (1 / box.c == -Infinity));
            trace("transformPoint " + new Matrix(1, 0, 0, 1, 5, 6).transformPoint(new Point(1, 2)) +
                  ", deltaTransformPoint " + new Matrix(2, 0, 0, 3, 5, 6).deltaTransformPoint(new Point(1, 2)));

            var r: Rectangle = new Rectangle(0, 0, 10, 5);
            trace(r + " contains (10, 5) " + r.contains(10, 5) + ", (9.5, 4.5) " + r.contains(9.5, 4.5));
            trace("touching intersection " + r.intersection(new Rectangle(10, 0, 5, 5)) + ", intersects " +
                  r.intersects(new Rectangle(10, 0, 5, 5)));
            trace("union with null: " + errorOf(function (): void { r.union(null); }));
            trace("width NaN empty: " + new Rectangle(0, 0, NaN, 5).isEmpty() + ", width 0 empty: " +
                  new Rectangle(0, 0, 0, 5).isEmpty());
            trace("point " + new Point(3, 4) + " length " + new Point(3, 4).length + ", polar " +
                  Point.polar(2, 0) + ", interpolate " + Point.interpolate(new Point(0, 0), new Point(10, 20), 0.25));

            var colors: Array = [];
            for each (var red: Number in [255.9, 256, -1]) colors.push(new ColorTransform(1, 1, 1, 1, red).color);
            trace("color from red offsets 255.9, 256, -1: " + colors.join(" "));
            var half: ColorTransform = new ColorTransform(0.5, 1, 1, 1, 10, 0, 0, 0);
            half.concat(new ColorTransform(1, 1, 1, 1, 4, 0, 0, 0));
            trace("concat " + half);
            trace("constants " + BlendMode.NORMAL + " " + BlendMode.MULTIPLY + " " + GraphicsPathCommand.CURVE_TO);

            // Through the display natives; the scroll rectangle is kept in
            // whole pixels, halves to even.
            scrollRect = new Rectangle(2.5, 2, 30.5, 40);
            var stored: Rectangle = scrollRect;
            trace("scrollRect " + stored + " is a Rectangle " + (stored is Rectangle) + ", a new object " +
                  (stored != scrollRect));
            scrollRect = null;
            x = 100;
            y = 50;
            var global: Point = localToGlobal(new Point(1, 2));
            trace("localToGlobal " + global + " is a Point " + (global is Point));
            graphics.beginFill(0xFF);
            graphics.drawRect(10, 20, 30, 40);
            var bounds: Rectangle = getBounds(this);
            trace("getBounds " + bounds + ", bottomRight " + bounds.bottomRight + ", size " + bounds.size);
        }

        private static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return "error " + e.errorID;
            }
            return "no error";
        }
    }
}
