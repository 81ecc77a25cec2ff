// Device font families under the administrator setting that disables
// their enumeration (text_fonts_device.cfg), for application content.
package {
    import vantel.display.MovieClip;
    import vantel.text.Font;

    public class Main extends MovieClip {
        public function Main() {
            var devices: int = 0;
            for each (var f: Font in Font.enumerateFonts(true))
                if (f.fontType == "device") devices++;
            trace("application content lists device families: " + (devices > 0));
        }
    }
}
