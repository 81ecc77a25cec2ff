// Content played by the shell in the remote sandbox (--sandbox remote): the
// application object, and with it its idle mode, is refused to code outside
// the application sandbox.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("sandbox " + Security.sandboxType);
            try {
                trace(NativeApplication.nativeApplication.systemIdleMode);
            } catch (e: Error) {
                trace("refused: " + e.errorID + " " + e.message);
            }
        }
    }
}
