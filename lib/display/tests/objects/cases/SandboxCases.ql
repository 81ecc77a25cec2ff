package {
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.geom.Point;

    public class SandboxCases {
        public static var theStage: Stage;
        public static var sized: Array;
        public static var foreign: Array;
        static var home: Sprite, stranger: Sprite, strangerChild: Sprite, strangerParent: Sprite;

        static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        public static function main(): void {
            home = new Sprite();
            stranger = new Sprite();
            stranger.name = "stranger";
            home.addChild(stranger);
            strangerParent = new Sprite();
            strangerChild = new Sprite();
            strangerParent.addChild(strangerChild);
            theStage.addChild(home);
            home.graphics.beginFill(0xFF);
            home.graphics.drawRect(0, 0, 1, 1);
            stranger.graphics.beginFill(0xFF00);
            stranger.graphics.drawRect(0, 0, 10, 10);
            foreign = [stranger, strangerParent];
            sized = [[stranger, 10, 10]];
        }

        public static function check(): void {
            attempt("getChildAt of another site", function(): void { home.getChildAt(0); });
            attempt("getChildByName of another site", function(): void { home.getChildByName("stranger"); });
            attempt("removeChildAt of another site", function(): void { home.removeChildAt(0); });
            trace("still a child " + (stranger.parent == home) + " index " + home.getChildIndex(stranger));
            attempt("parent of another site", function(): void { strangerChild.parent; });
            trace("under point hides it " + home.getObjectsUnderPoint(new Point(5, 5)).length +
                  " inaccessible " + home.areInaccessibleObjectsUnderPoint(new Point(5, 5)));
            trace("stage parent needs no check " + (home.parent == theStage));
            // The readback leaves out what another site drew.
            trace("read back " + home.graphics.readGraphicsData().length + " items, of the other site's " +
                  stranger.graphics.readGraphicsData().length);
            theStage.removeChild(home);
        }
    }
}
