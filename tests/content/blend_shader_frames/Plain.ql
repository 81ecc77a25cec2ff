// A translucent blue square over a red one, drawn as normal: what a blend shader
// without a program must draw.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var red: Shape = new Shape();
            red.graphics.beginFill(0xFF0000);
            red.graphics.drawRect(8, 8, 40, 40);
            addChild(red);
            var blue: Shape = new Shape();
            blue.graphics.beginFill(0x0000FF, 0.6);
            blue.graphics.drawCircle(44, 40, 22);
            addChild(blue);
            trace("shader");
        }
    }
}
