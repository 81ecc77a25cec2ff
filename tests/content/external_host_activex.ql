// A page that is an ActiveX container and names the player's element: the
// call expression hands its answer to the element's SetReturnValue, and
// catches the page's error into an exception element or <undefined/>.
package {
    import vantel.display.Sprite;
    import vantel.external.ExternalInterface;

    public class Main extends Sprite {
        public function Main() {
            trace("activeX " + ExternalInterface.activeX + ", objectID " + ExternalInterface.objectID);
            ExternalInterface.marshallExceptions = true;
            trace("f " + ExternalInterface.call("f"));
            try {
                ExternalInterface.call("thrower");
            } catch (e: Error) {
                trace("thrower: " + e.message);
            }
            ExternalInterface.marshallExceptions = false;
            trace("thrower " + ExternalInterface.call("thrower"));
        }
    }
}
