// The capabilities of the device a profile describes (phone.plist: a phone
// of system "iOS" 7.1 at scale 2): the system text, and the exit road the
// game takes by the system name's first letter.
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
