// A table of wide cutoffs whose second element is no CSMSettings: the call
// is refused with error 2005 before anything of the font's table changes.
package {
    import vantel.display.MovieClip;
    import vantel.text.CSMSettings;
    import vantel.text.TextRenderer;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            try {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "regular", "dark",
                    [new CSMSettings(6, 0.25, -2.5), {fontSize: 96, insideCutoff: 0.25, outsideCutoff: -2.5}]);
                trace("table set");
            } catch (e: TypeError) {
                trace("refused: " + e.errorID);
            }
        }
    }
}
