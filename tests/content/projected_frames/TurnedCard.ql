// The card of TurningCard.ql as it stands after four frames.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var card: Sprite = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(-40, -30, 80, 60);
            card.x = 100;
            card.y = 80;
            addChild(card);
            card.rotationY = 100;
            card.z = 40;
        }
    }
}
