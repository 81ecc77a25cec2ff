// The full-screen size follows the aspect the content asks for: the view's
// own size for "any", the larger side as the width for "landscape", the
// smaller for "portrait".
package {
    import vantel.display.Sprite;
    import vantel.display.StageAspectRatio;

    public class Main extends Sprite {
        public function Main() {
            trace("any " + stage.fullScreenWidth + "x" + stage.fullScreenHeight);
            stage.setAspectRatio(StageAspectRatio.LANDSCAPE);
            trace("landscape " + stage.fullScreenWidth + "x" + stage.fullScreenHeight);
            stage.setAspectRatio(StageAspectRatio.PORTRAIT);
            trace("portrait " + stage.fullScreenWidth + "x" + stage.fullScreenHeight);
            stage.setAspectRatio(StageAspectRatio.ANY);
            trace("any again " + stage.fullScreenWidth + "x" + stage.fullScreenHeight);
        }
    }
}
