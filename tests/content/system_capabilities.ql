// The player's description of itself as content reads it: the capabilities
// the shell stand-in fills (the screen from the stage size), the System
// figures and switches, and the inert IME.
package {
    import vantel.display.Sprite;
    import vantel.system.Capabilities;
    import vantel.system.IME;
    import vantel.system.System;

    public class Main extends Sprite {
        public function Main() {
            trace("os " + Capabilities.os + " | version " + Capabilities.version + " | manufacturer " +
                  Capabilities.manufacturer + " | playerType " + Capabilities.playerType);
            trace("language " + Capabilities.language + ", languages " + Capabilities.languages.join(",") +
                  " (" + Capabilities.languages.length + ")");
            trace("screen " + Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY +
                  ", pixelAspectRatio " + Capabilities.pixelAspectRatio + ", touchscreenType " +
                  Capabilities.touchscreenType + ", hasMultiChannelAudio(null) " +
                  Capabilities.hasMultiChannelAudio(null));

            var ime: IME = System.ime;
            trace("System.ime twice one object: " + (ime === System.ime) + ", " + (ime != null));
            trace("totalMemory is uint(totalMemoryNumber): " + (System.totalMemory == uint(System.totalMemoryNumber)) +
                  ", above 0: " + (System.totalMemoryNumber > 0));
            var was: Boolean = System.useCodePage;
            System.useCodePage = true;
            var on: Boolean = System.useCodePage;
            System.useCodePage = false;
            trace("useCodePage " + was + " -> " + on + " -> " + System.useCodePage);
            System.disposeXML(null);
            trace("disposeXML(null) raised nothing");
            try {
                System.exit(3);
                trace("exit returned");
            } catch (e: Error) {
                trace("exit(3): " + e.errorID);
            }
            trace("IME.isSupported " + IME.isSupported + ", enabled " + IME.enabled);
            IME.enabled = true;
            trace("IME.enabled after setting it: " + IME.enabled);
        }
    }
}
