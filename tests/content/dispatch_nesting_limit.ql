// A listener that dispatches its own event again nests dispatches on one
// object up to the player's limit of 256: the 257th raises error 2094,
// which the innermost listener catches; an attempt made before that
// dispatch has ended returns at once, and once the nest has unwound the
// limit holds afresh. A sprite on the stage does the same through its path.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var depth: int = 0;
        private var deepest: int = 0;
        private var silent: String = "";

        public function Main() {
            nest(this, "on the document class");
            var child: Sprite = new Sprite();
            addChild(child);
            nest(child, "on a child");
            nest(child, "on the child again");
        }

        private function nest(target: Sprite, what: String): void {
            depth = 0;
            deepest = 0;
            silent = "";
            var listener: Function = function (e: Event): void {
                depth++;
                if (depth > deepest) deepest = depth;
                try {
                    target.dispatchEvent(new Event("deeper"));
                } catch (error: Error) {
                    trace(what + ": error " + error.errorID + " at nesting " + (depth + 1));
                    silent = String(target.dispatchEvent(new Event("deeper")));
                }
                depth--;
            };
            target.addEventListener("deeper", listener);
            try {
                target.dispatchEvent(new Event("deeper"));
            } catch (error: Error) {
                trace(what + ": escaped " + error);
            }
            target.removeEventListener("deeper", listener);
            trace(what + ": " + deepest + " listeners nested, the attempt after the error answered " + silent);
        }
    }
}
