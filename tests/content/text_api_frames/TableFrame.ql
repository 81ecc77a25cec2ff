// Sets an advanced anti-aliasing table of wide cutoffs for the font of the
// root timeline's static text.
package {
    import vantel.display.MovieClip;
    import vantel.text.CSMSettings;
    import vantel.text.TextRenderer;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "regular", "dark",
                [new CSMSettings(6, 0.25, -2.5), new CSMSettings(96, 0.25, -2.5)]);
            trace("table set");
        }
    }
}
