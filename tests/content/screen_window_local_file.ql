// Local content that may read files (--sandbox localWithFile) is refused
// the screens ("screen") and a second window ("window") as remote content is.
package {
    import vantel.display.NativeWindow;
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.Screen;
    import vantel.display.Sprite;
    import vantel.geom.Rectangle;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("sandbox " + Security.sandboxType);
            trace("mainScreen: " + outcome(function (): Object { return Screen.mainScreen.bounds; }));
            trace("screens: " + outcome(function (): Object { return Screen.screens.length; }));
            trace("getScreensForRectangle: " +
                  outcome(function (): Object { return Screen.getScreensForRectangle(new Rectangle(0, 0, 10, 10)).length; }));
            trace("getScreensForRectangle(null): " +
                  outcome(function (): Object { return Screen.getScreensForRectangle(null); }));
            trace("second window: " + outcome(function (): Object {
                var options: NativeWindowInitOptions = new NativeWindowInitOptions();
                new NativeWindow(options)._init(options, false);
                return "made";
            }));
        }

        private static function outcome(f: Function): String {
            try {
                return String(f());
            } catch (e: Error) {
                return e.name + " " + e.errorID + " " + e.message;
            }
            return null;
        }
    }
}
