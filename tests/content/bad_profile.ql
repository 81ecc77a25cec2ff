// A device profile that cannot be read: the run ends with status 2 before
// the content plays.
package {
    import vantel.display.Sprite;
    import vantel.system.Capabilities;

    public class Main extends Sprite {
        public function Main() {
            trace("os " + Capabilities.os + " | screen " + Capabilities.screenResolutionX + "x" +
                  Capabilities.screenResolutionY + " at " + Capabilities.screenDPI + " dpi");
            trace("the system leaves the application: " + (Capabilities.os.charAt(0) == "i"));
        }
    }
}
