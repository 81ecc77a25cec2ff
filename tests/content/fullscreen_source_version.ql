// Content of a version above 16 cannot set the full-screen source
// rectangle on this device: the setter does nothing and the stage keeps
// none (the file here is of version 17).
package {
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            var s:Stage = stage;
            s.fullScreenSourceRect = new Rectangle(0, 0, 20, 10);
            trace("fullScreenSourceRect " + s.fullScreenSourceRect);
        }
    }
}
