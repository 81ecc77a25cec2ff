// A sprite given the stage's focus with its focus rectangle, over a stage
// of its background colour: the rectangle's yellow bars inside the
// sprite's bounds. The sprite's own fill is transparent.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        public function Main() {
            var target: Sprite = new Sprite();
            target.graphics.beginFill(0x000000, 0);
            target.graphics.drawRect(0, 0, 40, 24);
            target.graphics.endFill();
            target.x = 20;
            target.y = 16;
            target.tabEnabled = true;
            target.focusRect = true;
            addChild(target);
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                stage.stageFocusRect = true;
                stage.focus = target;
            });
        }
    }
}
