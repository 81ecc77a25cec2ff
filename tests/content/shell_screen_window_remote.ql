// Remote content under the shell (--shell --sandbox remote): the runtime's
// check refuses it the screens ("screen") and a second window ("window").
package {
    import vantel.display.NativeWindow;
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.Screen;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            try {
                trace(Screen.mainScreen.bounds);
            } catch (e: Error) {
                trace("mainScreen: " + e.name + " " + e.message);
            }
            var options: NativeWindowInitOptions = new NativeWindowInitOptions();
            try {
                new NativeWindow(options)._init(options, false);
                trace("second window made");
            } catch (e: Error) {
                trace("second window: " + e.name + " " + e.message);
            }
        }
    }
}
