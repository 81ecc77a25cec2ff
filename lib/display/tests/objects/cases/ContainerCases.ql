package {
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.events.Event;
    import vantel.geom.Point;

    public class ContainerCases {
        static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        static function names(c: Sprite): String {
            var out: Array = [];
            for (var i: int = 0; i < c.numChildren; i++) out.push(c.getChildAt(i).name);
            return out.join(",");
        }

        static function watch(o: DisplayObject): void {
            var report: Function = function(e: Event): void {
                trace("  " + e.type + " at " + DisplayObject(e.currentTarget).name + " target " + DisplayObject(e.target).name);
            };
            o.addEventListener(Event.ADDED, report);
            o.addEventListener(Event.ADDED_TO_STAGE, report);
            o.addEventListener(Event.REMOVED, report);
            o.addEventListener(Event.REMOVED_FROM_STAGE, report);
        }

        static function named(n: String): Sprite {
            var s: Sprite = new Sprite();
            s.name = n;
            return s;
        }

        public static function main(): void {
            var box: Sprite = named("box");
            var a: Sprite = named("a"), b: Sprite = named("b"), c: Sprite = named("c");
            // The order of the checks of addChildAt.
            attempt("addChildAt null", function(): void { box.addChildAt(null, 5); });
            attempt("addChildAt self", function(): void { box.addChildAt(box, 5); });
            attempt("addChildAt 0 empty", function(): void { box.addChildAt(a, 0); });
            attempt("addChildAt count+1", function(): void { box.addChildAt(b, 2); });
            attempt("addChildAt count", function(): void { box.addChildAt(b, 1); });
            trace("children " + names(box));
            var inner: Sprite = named("inner");
            a.addChild(inner);
            attempt("add grandparent", function(): void { inner.addChildAt(box, 0); });
            attempt("add parent", function(): void { a.addChild(box); });
            box.addChild(c);
            box.addChild(a);
            trace("a to end " + names(box));
            box.setChildIndex(a, 0);
            trace("setChildIndex " + names(box));
            box.swapChildrenAt(0, 2);
            trace("swapChildrenAt " + names(box));
            box.swapChildrenAt(1, 1);
            box.swapChildren(a, c);
            trace("swapChildren " + names(box));
            trace("index of b " + box.getChildIndex(b) + " byName c " + box.getChildByName("c").name +
                  " missing " + box.getChildByName("zz"));
            trace("contains self " + box.contains(box) + " inner " + box.contains(inner) + " reverse " + inner.contains(box));
            attempt("removeChild stranger", function(): void { box.removeChild(new Sprite()); });
            attempt("getChildAt -1", function(): void { box.getChildAt(-1); });
            attempt("getChildIndex stranger", function(): void { box.getChildIndex(inner); });
            var empty: Sprite = new Sprite();
            attempt("removeChildren() empty", function(): void { empty.removeChildren(); });
            attempt("removeChildren(0, 0) empty", function(): void { empty.removeChildren(0, 0); });
            attempt("removeChildren(2, 1)", function(): void { box.removeChildren(2, 1); });
            box.removeChildren(1);
            trace("removeChildren(1) " + names(box) + " count " + box.numChildren);

            // Events: added and removed, the stage events once on the stage.
            var top: Sprite = named("top");
            var kid: Sprite = named("kid");
            top.addChild(kid);
            watch(top);
            watch(kid);
            trace("add kid to other");
            box.addChild(kid);
            trace("re-add kid to same parent");
            box.addChild(kid);
            trace("add kid back to top");
            top.addChild(kid);
            trace("remove kid");
            top.removeChild(kid);
            top.addChild(kid);
            trace("top on stage " + (top.stage != null));
            theStage.addChild(top);
            trace("top.stage is the stage " + (top.stage == theStage) + " kid.stage " + (kid.stage == theStage) +
                  " root " + (kid.root == theStage) + " parent " + (top.parent == theStage));
            trace("remove top from stage");
            theStage.removeChild(top);
            trace("top.stage " + top.stage);

            // Objects under a point: a child with content is found by its bounds.
            var s: Sprite = new Sprite();
            theStage.addChild(s);
            trace("under empty " + theStage.getObjectsUnderPoint(new Point(10.9, 0)).length);
            attempt("under null", function(): void { theStage.getObjectsUnderPoint(null); });
            theStage.removeChild(s);
            // Removing a child again from its own "removed" listener.
            var host: Sprite = named("host"), guest: Sprite = named("guest");
            host.addChild(guest);
            guest.addEventListener(Event.REMOVED, function(e: Event): void {
                attempt("remove while removing", function(): void { host.removeChild(guest); });
            });
            host.removeChild(guest);
            trace("guest gone " + (guest.parent == null) + " host count " + host.numChildren);
            attempt("new Stage", function(): void { new Stage(); });
            var area: Sprite = new Sprite();
            dragged = new Sprite();
            trace("hitArea " + dragged.hitArea);
            dragged.hitArea = area;
            trace("hitArea set " + (dragged.hitArea == area));
            dragged.hitArea = null;
            trace("hitArea cleared " + dragged.hitArea);
            dragged.startDrag(false, null);
            dragged.stopDrag();
            trace("drag done");
        }

        public static var theStage: Stage;
        static var dragged: Sprite;
    }
}
