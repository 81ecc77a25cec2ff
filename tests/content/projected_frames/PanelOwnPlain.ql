// PanelPlain over a flat blue rectangle where PanelOwnBlurred's panel
// draws its own graphics: under the x/y part of the panel's 3D matrix.
package {
    import vantel.display.*;
    import vantel.filters.*;
    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x000000);
            graphics.drawRect(0, 0, 200, 160);
            var flat: Sprite = new Sprite();
            flat.graphics.beginFill(0x0000FF);
            flat.graphics.drawRect(10, 50, 60, 30);
            flat.x = 40;
            flat.y = 30;
            flat.scaleX = Math.cos(20 * Math.PI / 180);
            addChild(flat);
            var panel: Sprite = new Sprite();
            panel.x = 40;
            panel.y = 30;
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
        }
    }
}
