package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class ContentBoundsCases {
        public static var theStage: Stage;
        public static var sized: Array;
        static var a: Shape, b: Shape, c: Shape, holder: Sprite;

        public static function main(): void {
            // On the stage a covers pixels 0..5, b 5..10 (touching a), c
            // 5.05..10.05 (apart from a); each 4 high.
            a = new Shape();
            a.x = -5;
            b = new Shape();
            c = new Shape();
            c.x = 0.05;
            holder = new Sprite();
            holder.x = 5;
            holder.addChild(a);
            holder.addChild(b);
            holder.addChild(c);
            theStage.addChild(holder);
            // Drawn too, for the walks over their shapes.
            for each (var s: Shape in [a, b, c]) {
                s.graphics.beginFill(0xFF);
                s.graphics.drawRect(0, 0, 5, 4);
            }
            sized = [[a, 5, 4], [b, 5, 4], [c, 5, 4]];
            var d: Sprite = new Sprite();
            d.startDrag(true, new Rectangle(10.7, 3, -5, 2.5));
        }

        public static function check(): void {
            trace("a touches b " + a.hitTestObject(b) + " b touches a " + b.hitTestObject(a) +
                  " a touches c " + a.hitTestObject(c));
            trace("a bounds " + a.getBounds(theStage) + " holder bounds " + holder.getBounds(holder) +
                  " in a " + holder.getBounds(a));
            trace("a rect in holder " + a.getRect(holder) + " width " + holder.width + " height " + holder.height);
            trace("hitTestPoint edge " + a.hitTestPoint(5, 4) + " outside " + a.hitTestPoint(5.05, 4) +
                  " NaN as 0 " + a.hitTestPoint(NaN, 0) + " left of it " + a.hitTestPoint(-0.05, 0));
            // 10.9 tests pixel 10: b and c end there, past it neither would.
            var under: Array = theStage.getObjectsUnderPoint(new Point(10.9, 1));
            trace("under 10.9 " + under.length + " " + (under[0] == b) + " " + (under[1] == c));
            trace("under 2 from holder " + holder.getObjectsUnderPoint(new Point(2, 1)).length +
                  " under 11 " + theStage.getObjectsUnderPoint(new Point(11, 1)).length);
        }
    }
}
