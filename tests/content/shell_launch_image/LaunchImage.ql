// A stage filled with blue, shown by the shell once it has loaded: before
// that, the window shows the bundle's launch image.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            graphics.beginFill(0x0000FF);
            graphics.drawRect(0, 0, stage.stageWidth, stage.stageHeight);
            graphics.endFill();
            trace("stage " + stage.stageWidth + "x" + stage.stageHeight);
        }
    }
}
