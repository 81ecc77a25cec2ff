// 3D nodes of one plane with filters: a card turned about y and blurred,
// and one turned about x with a drop shadow (margins on two sides only).
// Each is filtered in its own space and the filtered image projected.
package {
    import vantel.display.*;
    import vantel.filters.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var card: Sprite = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(0, 0, 60, 50);
            card.graphics.beginFill(0x00FF00);
            card.graphics.drawRect(20, 15, 20, 20);
            card.x = 20;
            card.y = 30;
            addChild(card);
            card.rotationY = 35;
            card.filters = [new BlurFilter(6, 6, 1)];
            var shadowed: Sprite = new Sprite();
            shadowed.graphics.beginFill(0x2060FF);
            shadowed.graphics.drawRect(0, 0, 50, 40);
            shadowed.x = 120;
            shadowed.y = 60;
            addChild(shadowed);
            shadowed.rotationX = -30;
            shadowed.filters = [new DropShadowFilter(6, 45, 0xFFFF00, 1, 4, 4, 1, 2)];
        }
    }
}
