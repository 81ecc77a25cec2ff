// PanelBlurred with a blue rectangle of the panel's own graphics: in the
// blurred panel's surface the panel's own content lies flat under its 2D
// placement (the x/y part of its 3D matrix), beneath the projected cards.
package {
    import vantel.display.*;
    import vantel.filters.*;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var panel: Sprite = new Sprite();
            panel.x = 40;
            panel.y = 30;
            panel.graphics.beginFill(0x0000FF);
            panel.graphics.drawRect(10, 50, 60, 30);
            addChild(panel);
            var red: Sprite = new Sprite();
            red.graphics.beginFill(0xFF0000);
            red.graphics.drawRect(0, 0, 50, 40);
            red.y = 10;
            panel.addChild(red);
            var green: Sprite = new Sprite();
            green.graphics.beginFill(0x00FF00);
            green.graphics.drawRect(0, 0, 40, 40);
            green.x = 70;
            green.y = 30;
            panel.addChild(green);
            panel.rotationY = 20;
            red.rotationX = 30;
            green.rotationY = -40;
            panel.filters = [new BlurFilter(8, 8, 1)];
        }
    }
}
