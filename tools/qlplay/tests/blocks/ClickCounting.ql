package {
    import vantel.display.Sprite;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    // A box that takes double clicks at (100, 50), 40 by 30: its clicks,
    // double clicks and the stage's keys are traced.
    public class Main extends Sprite {
        public function Main() {
            var box: Sprite = new Sprite();
            box.name = "box";
            box.graphics.beginFill(0xFF0000);
            box.graphics.drawRect(0, 0, 40, 30);
            box.x = 100;
            box.y = 50;
            box.doubleClickEnabled = true;
            addChild(box);
            box.addEventListener(MouseEvent.CLICK, report);
            box.addEventListener(MouseEvent.DOUBLE_CLICK, report);
            stage.addEventListener(KeyboardEvent.KEY_DOWN, key);
        }

        private function report(e: MouseEvent): void {
            trace(e.type + " on " + e.target.name);
        }

        private function key(e: KeyboardEvent): void {
            trace("keyDown " + e.keyCode + " char " + e.charCode + " shift " + e.shiftKey);
        }
    }
}
