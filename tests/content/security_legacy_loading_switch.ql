// QL3 root content may switch legacy loading off: its context is QL3
// content's, so the switch is open to it; the getter then reads the flag.
package {
    import vantel.display.Sprite;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("before " + Security.disableQVM1Loading);
            try {
                Security.disableQVM1Loading = true;
                trace("switched, now " + Security.disableQVM1Loading);
                Security.disableQVM1Loading = false;
                trace("switched back, now " + Security.disableQVM1Loading);
            } catch (e: Error) {
                trace("refused " + e.errorID);
            }
        }
    }
}
