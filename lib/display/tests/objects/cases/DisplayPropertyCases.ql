package {
    import vantel.display.DisplayObject;
    import vantel.display.MorphShape;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class DisplayPropertyCases {
        static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        public static function main(): void {
            var s: Sprite = new Sprite();
            s.x = 10.07;
            trace("x 10.07 -> " + s.x);
            s.y = NaN;
            trace("y NaN -> " + s.y);
            s.alpha = 0.3;
            trace("alpha 0.3 -> " + s.alpha);
            s.alpha = 0.5;
            trace("alpha 0.5 -> " + s.alpha);
            s.scaleX = 0.5;
            s.rotation = 190;
            trace("scaleX " + s.scaleX + " scaleY " + s.scaleY + " rotation " + s.rotation);
            s.visible = false;
            trace("visible " + s.visible);
            trace("blendMode " + s.blendMode);
            s.blendMode = "opaque";
            trace("opaque reads " + s.blendMode);
            s.blendMode = "multiply";
            trace("multiply reads " + s.blendMode);
            attempt("blendMode unknown", function(): void { s.blendMode = "Multiply"; });
            attempt("blendMode null", function(): void { s.blendMode = null; });
            trace("default name " + (s.name.indexOf("instance") == 0));
            s.name = "tile";
            trace("name " + s.name);
            attempt("name null", function(): void { s.name = null; });
            var r: Rectangle = s.getBounds(null);
            trace("empty bounds " + r + " null " + (r == null));
            trace("empty rect " + s.getRect(s));
            trace("width " + s.width + " height " + s.height);
            trace("parent " + s.parent + " root " + s.root + " stage " + s.stage);
            attempt("new DisplayObject", function(): void { new DisplayObject(); });
            attempt("new MorphShape", function(): void { new MorphShape(); });
            var shape: Shape = new Shape();
            trace("shape " + shape.x + " " + shape.visible + " " + shape.alpha);
            attempt("hitTestObject null", function(): void { s.hitTestObject(null); });
            attempt("localToGlobal null", function(): void { s.localToGlobal(null); });
            var t: Sprite = new Sprite();
            t.x = 10;
            t.y = 20;
            var inner: Sprite = new Sprite();
            inner.x = 1.5;
            t.addChild(inner);
            var g: Point = inner.localToGlobal(new Point(2.07, 3));
            trace("localToGlobal " + g.x + " " + g.y);
            var l: Point = inner.globalToLocal(new Point(11.5, 20));
            trace("globalToLocal " + l.x + " " + l.y);
            trace("inner parent is t " + (inner.parent == t) + " root " + inner.root);
            trace("hitTestPoint empty " + t.hitTestPoint(10, 20));
        }
    }
}
