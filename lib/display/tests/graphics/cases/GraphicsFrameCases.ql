package {
    import vantel.display.*;
    import vantel.geom.Matrix;

    // Lines, a rounded rectangle, a circle and two gradients on the stage;
    // the test paints them beside cairo's drawing of the same.
    public class GraphicsFrameCases {
        public static function main(g: Array, stage: Array): int {
            stage[0].lineStyle(4, 0x0000FF);
            stage[0].moveTo(10, 8);
            stage[0].lineTo(110, 8);
            stage[1].beginFill(0xFF0000);
            stage[1].drawRoundRect(8, 18, 40, 28, 16);
            stage[2].beginFill(0x00AA00);
            stage[2].drawCircle(80, 32, 14);
            var box: Matrix = new Matrix();
            box.createGradientBox(50, 24, 0, 8, 52);
            stage[3].beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255], box);
            stage[3].drawRect(8, 52, 50, 24);
            box.createGradientBox(28, 28, 0, 76, 50);
            stage[4].beginGradientFill("radial", [0xFFFF00, 0x008000], [1, 1], [0, 255], box);
            stage[4].drawRect(76, 50, 28, 28);
            trace("stage drawn");
            return 0;
        }
    }
}
