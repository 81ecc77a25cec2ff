package {
    import vantel.display.BitmapData;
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
            // The native getter called directly is in the error's stack trace
            // as it is when called late bound.
            var lateChild: * = strangerChild;
            var direct: String = "", late: String = "";
            try { strangerChild.parent; } catch (e: Error) { direct = String(e.getStackTrace()); }
            try { lateChild.parent; } catch (e: Error) { late = String(e.getStackTrace()); }
            trace("parent's trace as late bound " + (direct == late) + " " + direct.split("\n")[1]);
            trace("under point hides it " + home.getObjectsUnderPoint(new Point(5, 5)).length +
                  " inaccessible " + home.areInaccessibleObjectsUnderPoint(new Point(5, 5)));
            trace("stage parent needs no check " + (home.parent == theStage));
            // The readback leaves out what another site drew.
            trace("read back " + home.graphics.readGraphicsData().length + " items, of the other site's " +
                  stranger.graphics.readGraphicsData().length);
            // Drawing reads every node: another site's, or a parent of one, is refused.
            var canvas: BitmapData = new BitmapData(20, 20, false, 0);
            for each (var drawn: Array in [["draw of another site", stranger], ["draw of its parent", home]]) {
                try {
                    canvas.draw(drawn[1]);
                    trace(drawn[0] + ": no error");
                } catch (e: Error) {
                    trace(drawn[0] + ": " + e.errorID + " " + e.name + " " + e.message);
                }
            }
            try {
                canvas.drawWithQuality(stranger, null, null, null, null, false, "high");
            } catch (e: Error) {
                trace("drawWithQuality of another site: " + e.errorID + " " + e.message);
            }
            trace("nothing drawn " + canvas.getPixel(5, 5).toString(16));
            theStage.removeChild(home);
        }
    }
}
