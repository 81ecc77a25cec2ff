// The card of TurningCard.ql turning inside a sprite drawn through its own
// cached surface, placed so that it stands where it stands there.
package {
    import vantel.display.*;
    import vantel.events.*;

    public class Main extends Sprite {
        private var card: Sprite;

        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var box: Sprite = new Sprite();
            box.x = 10;
            box.y = 5;
            box.cacheAsBitmap = true;
            addChild(box);
            card = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(-40, -30, 80, 60);
            card.x = 90;
            card.y = 75;
            box.addChild(card);
            card.rotationY = 0;
            addEventListener(Event.ENTER_FRAME, turn);
        }

        private function turn(e: Event): void {
            card.rotationY += 25;
            card.z += 10;
        }
    }
}
