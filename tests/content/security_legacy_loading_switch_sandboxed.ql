// Root content given a sandbox of its own by the player's options keeps
// the QL3 content's context: the legacy loading switch is still its own.
package {
    import vantel.display.Sprite;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("sandbox " + Security.sandboxType);
            try {
                Security.disableQVM1Loading = true;
                trace("switched, now " + Security.disableQVM1Loading);
            } catch (e: Error) {
                trace("refused " + e.errorID);
            }
        }
    }
}
