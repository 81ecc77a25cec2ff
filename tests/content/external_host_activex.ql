// A page that is an ActiveX container and names the player's element: the
// call expression hands its answer to the element's SetReturnValue, and
// catches the page's error into an exception element or <undefined/>. The
// page's domain is its site root as its URL writes it.
package {
    import vantel.display.Sprite;
    import vantel.external.ExternalInterface;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            trace("activeX " + ExternalInterface.activeX + ", objectID " + ExternalInterface.objectID);
            trace("pageDomain " + Security.pageDomain);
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
