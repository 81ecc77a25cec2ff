// 3D shapes on a black stage for the frame check: a red card (80 × 60
// with a green quarter at its corner) at (20, 40) turned 30 degrees about
// the y axis, a blue 40 × 40 bitmap at (130, 50) pushed back to z 100, and
// a yellow 60 × 40 panel at (110, 105) turned -30 degrees about y holding
// a magenta 20 × 20 square at (10, 10) turned 40 degrees about x.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var card: Sprite = new Sprite();
            card.graphics.beginFill(0xFF0000);
            card.graphics.drawRect(0, 0, 80, 60);
            card.graphics.beginFill(0x00FF00);
            card.graphics.drawRect(0, 0, 40, 30);
            card.x = 20;
            card.y = 40;
            addChild(card);
            card.rotationY = 30;
            var picture: Bitmap = new Bitmap(new BitmapData(40, 40, false, 0x0000FF));
            picture.x = 130;
            picture.y = 50;
            addChild(picture);
            picture.z = 100;
            var panel: Sprite = new Sprite();
            panel.graphics.beginFill(0xFFFF00);
            panel.graphics.drawRect(0, 0, 60, 40);
            panel.x = 110;
            panel.y = 105;
            addChild(panel);
            var flap: Sprite = new Sprite();
            flap.graphics.beginFill(0xFF00FF);
            flap.graphics.drawRect(0, 0, 20, 20);
            flap.x = 10;
            flap.y = 10;
            panel.addChild(flap);
            panel.rotationY = -30;
            flap.rotationX = 40;
            trace(card.rotationY, card.x, card.y, card.z, picture.z, picture.x);
        }
    }
}
