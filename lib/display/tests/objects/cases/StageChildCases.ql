package {
    import vantel.display.Sprite;
    import vantel.display.Stage;

    // Children of the stage that belong to another site: the caller may
    // neither remove nor swap them (2047, naming the stage operation), and
    // nothing moves; its own children it may.
    public class StageChildCases {
        public static var theStage: Stage;
        public static var sized: Array = [];
        public static var foreign: Array;
        static var mine: Sprite, theirs: Sprite, base: int;

        static function attempt(label: String, f: Function): void {
            try {
                trace(label + ": " + f());
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name + " " + e.message);
            }
        }

        public static function main(): void {
            mine = new Sprite();
            theirs = new Sprite();
            base = theStage.numChildren;
            theStage.addChild(mine);
            theStage.addChild(theirs);
            foreign = [theirs];
        }

        public static function check(): void {
            attempt("swapChildrenAt mine, theirs", function (): * { theStage.swapChildrenAt(base, base + 1); });
            attempt("removeChildAt theirs", function (): * { return theStage.removeChildAt(base + 1); });
            trace("kept: " + (theStage.numChildren - base) + ", mine first " + (theStage.getChildIndex(mine) == base));
            attempt("removeChildAt past the end", function (): * { return theStage.removeChildAt(base + 2); });
            attempt("removeChildAt mine", function (): * { return theStage.removeChildAt(base) == mine; });
            trace("children " + (theStage.numChildren - base));
        }
    }
}
