package {
    import vantel.display.Sprite;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    // A dark stage with a red box at (100, 50): each click on the box
    // moves it 60 pixels right. The mouse events aimed at the box or the
    // stage are traced with where they happened, and the keys down.
    public class Main extends Sprite {
        private var box: Sprite;

        public function Main() {
            graphics.beginFill(0x203040);
            graphics.drawRect(0, 0, 320, 240);
            box = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0xFF0000);
            box.graphics.drawRect(0, 0, 40, 30);
            box.x = 100;
            box.y = 50;
            addChild(box);
            for each (var type: String in ["mouseDown", "mouseUp", "click"]) {
                box.addEventListener(type, report);
                stage.addEventListener(type, report);
            }
            box.addEventListener(MouseEvent.CLICK, moveBox);
            stage.addEventListener(KeyboardEvent.KEY_DOWN, key);
        }

        private function key(e: KeyboardEvent): void {
            trace("keyDown " + e.keyCode + " char " + e.charCode);
        }

        private function report(e: MouseEvent): void {
            if (e.currentTarget != e.target) return;
            var on: String = e.target == stage ? "the stage" : e.target.name;
            trace(e.type + " on " + on + " at " + e.stageX + "," + e.stageY);
        }

        private function moveBox(e: MouseEvent): void {
            box.x += 60;
        }
    }
}
