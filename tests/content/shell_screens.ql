// The screens under the shell, from the platform's screen list, on a phone
// of 320 x 480 points with the status bar shown (the bundle asks for no high
// resolution, so a point is a pixel): the main screen's bounds and visible
// bounds, the screens meeting a rectangle (x rounded to the nearest
// integer), none for a rectangle outside.
package {
    import vantel.display.Screen;
    import vantel.display.Sprite;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            var main: Screen = Screen.mainScreen;
            trace("bounds " + main.bounds + " visible " + main.visibleBounds + " depth " + main.colorDepth);
            trace("screens " + Screen.screens.length);
            trace("meeting (0.5, 0, 10, 10): " + Screen.getScreensForRectangle(new Rectangle(0.5, 0, 10, 10)).length);
            trace("outside: " + Screen.getScreensForRectangle(new Rectangle(700, 1000, 10, 10)).length);
        }
    }
}
