// Sprites nested by script, each drawing a small square: of 5,000 asked
// for, a tree of 500 levels below the stage is made, which draws, answers
// its bounds and takes a press deep inside; a sprite that would lie deeper
// is refused with error 1023 (the stack overflow drawing it would be),
// whether added to the deepest sprite or as the top of a nest built apart,
// and the tree stays as it was.
package {
    import vantel.display.DisplayObjectContainer;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.geom.Point;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            // Main is one level below the stage.
            // Main is one level below the stage: 5,000 levels are asked
            // for, and the 501st below the stage is refused.
            var innermost: Sprite = null;
            var made: int = 0;
            try {
                for (var parent: DisplayObjectContainer = this; made < 5000; made++)
                    parent = innermost = nest(parent, 1, made);
            } catch (e: Error) {
                trace("sprite " + (made + 1) + " of 5000: error " + e.errorID);
            }
            trace("nested " + depthOf(innermost) + " deep; the innermost at " +
                  innermost.localToGlobal(new Point(3, 4)));
            // A nest of 300 built apart goes below Main, not 250 levels down.
            var apart: Sprite = new Sprite();
            apart.name = "apart";
            nest(apart, 299, 0);
            var middle: DisplayObjectContainer = innermost;
            while (depthOf(middle as Sprite) > 250) middle = middle.parent;
            try {
                middle.addChild(apart);
            } catch (e: Error) {
                trace("300 more at depth " + depthOf(middle as Sprite) + ": error " + e.errorID + ", added " +
                      (apart.parent != null));
            }
            addChild(apart);
            trace("300 more below Main: added " + (apart.parent == this));
            removeChild(apart);
            trace("still " + depthOf(innermost) + " deep, " + innermost.numChildren + " children innermost");
            stage.addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                trace("pressed " + (e.target == stage ? "the stage" : e.target.name + " at depth " + depthOf(e.target as Sprite)));
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                trace("frame " + frame + ": width " + width);
            });
        }

        // Adds count sprites each inside the last, from parent down; the
        // deepest one made.
        private function nest(parent: DisplayObjectContainer, count: int, from: int): Sprite {
            var s: Sprite = null;
            for (var i: int = from; i < from + count; i++) {
                s = new Sprite();
                s.name = "s" + i;
                s.graphics.beginFill(0x000000);
                s.graphics.drawRect(0, 0, 10, 10);
                parent.addChild(s);
                parent = s;
            }
            return s;
        }

        private static function depthOf(s: Sprite): int {
            var levels: int = 0;
            for (var up: DisplayObjectContainer = s.parent; up; up = up.parent) levels++;
            return levels;
        }
    }
}
