// A page that stops speaking the protocol: the player says so once and
// goes on with a page that answers nothing.
package {
    import vantel.display.Sprite;
    import vantel.external.ExternalInterface;

    public class Main extends Sprite {
        public function Main() {
            trace("available " + ExternalInterface.available);
            trace("f " + ExternalInterface.call("f"));
            trace("g " + ExternalInterface.call("g", 1));
            ExternalInterface.addCallback("ping", function (): String {
                return "pong";
            });
            trace("still running");
        }
    }
}
