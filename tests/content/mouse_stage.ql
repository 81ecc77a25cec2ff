// The stage hears, on their way up, the mouse events aimed at the objects of
// the root content (the stage carries the root content's security context):
// a press and a click on a child of a child of Main reach the child, Main
// and the stage, in that order, and "addedToStage" dispatched on a child
// reaches the stage's capture listener.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public function Main() {
            var holder: Sprite = new Sprite();
            holder.name = "holder";
            var box: Sprite = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0x00FF00);
            box.graphics.drawRect(0, 0, 50, 50);
            box.graphics.endFill();
            holder.addChild(box);
            holder.x = 100;
            holder.y = 100;
            for each (var type: String in ["mouseDown", "click"]) {
                box.addEventListener(type, report);
                addEventListener(type, report);
                stage.addEventListener(type, report);
            }
            stage.addEventListener(Event.ADDED_TO_STAGE, heard, true);
            addChild(holder);
        }

        private function heard(e: Event): void {
            trace("stage captured " + e.type + " of " + e.target.name);
        }

        private function report(e: MouseEvent): void {
            var at: String = e.currentTarget == stage ? "the stage" : e.currentTarget == this ? "main" : e.currentTarget.name;
            trace(e.type + " on " + e.target.name + " heard by " + at + " phase " + e.eventPhase);
        }
    }
}
