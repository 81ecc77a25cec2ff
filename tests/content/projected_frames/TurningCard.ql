// A red card centred on the stage, turned 25 degrees further about y and
// pushed 10 pixels back at every frame: after four frames it is turned 100
// degrees at z 40 (TurnedCard.ql draws that at once).
package {
    import vantel.display.*;
    import vantel.events.*;

    public class Main extends Sprite {
        private var card: Sprite;

        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            card = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(-40, -30, 80, 60);
            card.x = 100;
            card.y = 80;
            addChild(card);
            card.rotationY = 0;
            addEventListener(Event.ENTER_FRAME, turn);
        }

        private function turn(e: Event): void {
            card.rotationY += 25;
            card.z += 10;
        }
    }
}
