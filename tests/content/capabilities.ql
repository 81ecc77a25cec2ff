// The capabilities content reads, as the shell stand-in fills them: the
// player's own texts, the screen from the stage size (320x240 here), a
// finger touchscreen, no multichannel audio. The operating-system text and
// the languages come from the machine, so only their shape is traced.
package {
    import vantel.display.Sprite;
    import vantel.system.Capabilities;

    public class Main extends Sprite {
        public function Main() {
            trace("version " + Capabilities.version + " | manufacturer " + Capabilities.manufacturer +
                  " | playerType " + Capabilities.playerType);
            var os: String = Capabilities.os;
            trace("os given: " + (os != null && os.length > 0));
            var languages: Array = Capabilities.languages;
            var language: String = Capabilities.language;
            trace("languages given: " + (languages != null && languages.length > 0) +
                  ", language a code of two letters or more: " + (language != null && language.length >= 2));
            trace("screen " + Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY +
                  ", pixelAspectRatio " + Capabilities.pixelAspectRatio);
            trace("touchscreenType " + Capabilities.touchscreenType + ", hasMultiChannelAudio(null) " +
                  Capabilities.hasMultiChannelAudio(null));
        }
    }
}
