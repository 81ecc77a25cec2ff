// The card of TurnedCard.ql inside a sprite drawn through its own cached
// surface, placed so that the card stands where it stands there.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var box: Sprite = new Sprite();
            box.x = 10;
            box.y = 5;
            box.cacheAsBitmap = true;
            addChild(box);
            var card: Sprite = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(-40, -30, 80, 60);
            card.x = 90;
            card.y = 75;
            box.addChild(card);
            card.rotationY = 100;
            card.z = 40;
        }
    }
}
