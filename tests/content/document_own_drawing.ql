// A press on what the document class draws itself, and on a shape placed in
// it, goes to the document class (its target is Main, and it hears the
// press over and out); a press on a child sprite goes to the child, a press
// on nothing to the stage. With mouseEnabled off, Main's own drawing is
// passed through to the stage.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x336699);
            graphics.drawRect(0, 0, 100, 100);
            graphics.endFill();
            var shape: Shape = new Shape();
            shape.graphics.beginFill(0x993366);
            shape.graphics.drawRect(0, 0, 50, 50);
            shape.x = 200;
            addChild(shape);
            var child: Sprite = new Sprite();
            child.name = "child";
            child.graphics.beginFill(0x669933);
            child.graphics.drawRect(0, 0, 50, 50);
            child.x = 300;
            addChild(child);
            stage.addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                trace("down at " + e.stageX + "," + e.stageY + ": target " + nameOf(e.target));
            });
            addEventListener(MouseEvent.MOUSE_OVER, function (e: MouseEvent): void {
                trace("over " + nameOf(e.target));
            });
            addEventListener(MouseEvent.CLICK, function (e: MouseEvent): void {
                trace("main heard the click on " + nameOf(e.target));
                if (e.stageX == 60) {
                    mouseEnabled = false;
                    trace("main's mouseEnabled off");
                }
            });
        }

        private function nameOf(o: Object): String {
            return o == stage ? "the stage" : o == this ? "main" : o.name;
        }
    }
}
