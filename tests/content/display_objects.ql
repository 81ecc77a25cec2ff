// Display objects and containers as content sees them: the twips and
// alpha steps of stored properties, blend-mode names, the order of the
// checks of addChildAt, the events of adding and removing, child ranges,
// the pixel a point test looks at, bounds that only touch, drag limits in
// whole pixels, and the classes script cannot make.
package {
    import vantel.display.DisplayObject;
    import vantel.display.MorphShape;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public var placed: Shape;

        function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        function box(name: String, x: Number, y: Number, w: Number, h: Number): Shape {
            var s: Shape = new Shape();
            s.name = name;
            s.graphics.beginFill(0xFF0000);
            s.graphics.drawRect(x, y, w, h);
            return s;
        }

        function watch(o: DisplayObject): void {
            var report: Function = function (e: Event): void {
                trace("  " + e.type + " at " + DisplayObject(e.currentTarget).name + " target " +
                      DisplayObject(e.target).name);
            };
            o.addEventListener(Event.ADDED, report);
            o.addEventListener(Event.ADDED_TO_STAGE, report);
            o.addEventListener(Event.REMOVED, report);
        }

        // The point test takes whole pixels: 10.9 looks at pixel 10, before
        // the first frame is drawn and after.
        function underPoint(field: Sprite, when: String): void {
            var under: Array = field.getObjectsUnderPoint(new Point(10.9, 1));
            trace("under 10.9 " + when + ": " + under.map(function (o: DisplayObject, i: int, a: Array): String {
                return o.name;
            }).join(","));
        }

        public function Main() {
            var s: Sprite = new Sprite();
            s.x = 10.07;
            s.y = NaN;
            s.alpha = 0.3;
            trace("x " + s.x + ", y " + s.y + ", alpha " + s.alpha);
            s.blendMode = "opaque";
            trace("blendMode opaque reads " + s.blendMode);
            attempt("blendMode unknown", function (): void { s.blendMode = "sparkle"; });
            s.blendMode = "multiply";
            trace("blendMode multiply reads " + s.blendMode);
            attempt("name of a placed object", function (): void { placed.name = "renamed"; });
            trace("placed keeps " + placed.name);
            var b: Rectangle = new Sprite().getBounds(this);
            trace("empty bounds " + b.x + " " + b.y + " " + b.width + " " + b.height);

            var top: Sprite = new Sprite();
            top.name = "top";
            var kid: Sprite = new Sprite();
            kid.name = "kid";
            top.addChild(kid);
            attempt("addChildAt null", function (): void { top.addChildAt(null, 5); });
            attempt("addChildAt self", function (): void { top.addChildAt(top, 5); });
            attempt("addChildAt numChildren + 1", function (): void { top.addChildAt(new Sprite(), 2); });
            attempt("addChildAt parent", function (): void { kid.addChildAt(top, 0); });
            attempt("removeChildren(0, 0) empty", function (): void { kid.removeChildren(0, 0); });

            addChild(top);
            watch(top);
            watch(kid);
            trace("move kid to another parent");
            var other: Sprite = new Sprite();
            other.name = "other";
            top.addChild(other);
            other.addChild(kid);
            trace("re-add kid to the same parent");
            other.addChild(kid);
            trace("kid back to top");
            top.addChild(kid);

            var field: Sprite = new Sprite();
            // Pixel 10 lies in the first only; 10.9 itself, or 11, in the
            // second only.
            field.addChild(box("around10", 9.5, 0, 1, 5));
            field.addChild(box("past10.6", 10.6, 0, 1, 5));
            addChild(field);
            underPoint(field, "before a frame");
            addEventListener(Event.ENTER_FRAME, function once(e: Event): void {
                removeEventListener(Event.ENTER_FRAME, once);
                underPoint(field, "in the first frame");
            });
            var left: Shape = box("left", 0, 100, 10, 10);
            var right: Shape = box("right", 10, 100, 10, 10);
            addChild(left);
            addChild(right);
            trace("touching bounds hit " + left.hitTestObject(right));
            attempt("hitTestObject null", function (): void { left.hitTestObject(null); });
            attempt("new MorphShape", function (): void { new MorphShape(); });

            var dragged: Sprite = new Sprite();
            dragged.graphics.beginFill(0x00FF00);
            dragged.graphics.drawRect(0, 0, 10, 10);
            dragged.x = 300;
            dragged.y = 300;
            addChild(dragged);
            dragged.addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                dragged.startDrag(false, new Rectangle(10.7, -5, 0, 0));
            });
            stage.addEventListener(MouseEvent.MOUSE_UP, function (e: MouseEvent): void {
                dragged.stopDrag();
                trace("dragged within (10.7, -5): at " + dragged.x + ", " + dragged.y);
            });
        }
    }
}
