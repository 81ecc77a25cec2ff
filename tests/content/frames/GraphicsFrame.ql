// The frame of the Graphics tests drawn by played content: the document
// class draws the line and the rounded rectangle into its own Graphics; a
// Shape, a Sprite and a Shape placed on it draw the circle and the two
// gradients about their own origins.
package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    public class Main extends Sprite {
        public function Main() {
            graphics.lineStyle(4, 0x0000FF);
            graphics.moveTo(10, 8);
            graphics.lineTo(110, 8);
            graphics.lineStyle();
            graphics.beginFill(0xFF0000);
            graphics.drawRoundRect(8, 18, 40, 28, 16);
            graphics.endFill();

            var circle: Shape = new Shape();
            circle.graphics.beginFill(0x00AA00);
            circle.graphics.drawCircle(14, 14, 14);
            circle.x = 66;
            circle.y = 18;
            addChild(circle);

            var linear: Sprite = new Sprite();
            var box: Matrix = new Matrix();
            box.createGradientBox(50, 24);
            linear.graphics.beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255], box);
            linear.graphics.drawRect(0, 0, 50, 24);
            linear.x = 8;
            linear.y = 52;
            addChild(linear);

            var radial: Shape = new Shape();
            box.createGradientBox(28, 28);
            radial.graphics.beginGradientFill("radial", [0xFFFF00, 0x008000], [1, 1], [0, 255], box);
            radial.graphics.drawRect(0, 0, 28, 28);
            radial.x = 76;
            radial.y = 50;
            addChild(radial);
            trace("drawn " + width + " x " + height);
        }
    }
}
