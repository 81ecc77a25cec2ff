// Clicks find a sprite turned about y where it is drawn: inside its
// projected outline but above its flat place, and not where its flat place
// lies beyond the outline; a sprite drawn through its cached surface is
// found where it stands.
package {
    import vantel.display.*;
    import vantel.events.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var card: Sprite = new Sprite();
            card.name = "card";
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(0, 0, 80, 60);
            card.x = 20;
            card.y = 40;
            addChild(card);
            card.rotationY = 30;
            var cached: Sprite = new Sprite();
            cached.name = "cached";
            cached.graphics.beginFill(0x0000FF);
            cached.graphics.drawRect(0, 0, 40, 30);
            cached.x = 120;
            cached.y = 100;
            cached.cacheAsBitmap = true;
            addChild(cached);
            stage.addEventListener(MouseEvent.CLICK, function (e: MouseEvent): void {
                trace("click at", e.stageX, e.stageY, "on", e.target == stage ? "the stage" : e.target.name);
            });
        }
    }
}
