// The TextRenderer settings from script: the accepted maximum levels, the
// display mode and anti-alias type as they read back, and the checks of
// setAdvancedAntiAliasingTable.
package {
    import vantel.display.MovieClip;
    import vantel.text.CSMSettings;
    import vantel.text.TextRenderer;

    public class Main extends MovieClip {
        public function Main() {
            trace("maxLevel " + TextRenderer.maxLevel);
            for each (var level: int in [3, 5, 4, 7, 0]) {
                TextRenderer.maxLevel = level;
                trace("maxLevel = " + level + ": " + TextRenderer.maxLevel);
            }
            trace("displayMode " + TextRenderer.displayMode);
            TextRenderer.displayMode = "lcd";
            trace("displayMode after lcd " + TextRenderer.displayMode);
            trace("antiAliasType " + TextRenderer.antiAliasType);
            for each (var type: String in ["on", "advanced", "default", "normal"]) {
                TextRenderer.antiAliasType = type;
                trace("antiAliasType = " + type + ": " + TextRenderer.antiAliasType);
            }
            attempt("antiAliasType null", function (): void { TextRenderer.antiAliasType = null; });

            var good: Array = [new CSMSettings(12, 0.8, -0.8), new CSMSettings(24, 1.2, -1.2)];
            attempt("fontName null", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable(null, "bold", "dark", good);
            });
            attempt("fontStyle null", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", null, "dark", good);
            });
            attempt("colorType null", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "bold", null, good);
            });
            attempt("an Object element", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "regular", "dark",
                                                          [good[0], {fontSize: 12, insideCutoff: 1, outsideCutoff: -1}]);
            });
            attempt("a null element", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "regular", "dark", [null]);
            });
            attempt("a good table", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "anything", "light", good);
            });
            attempt("a null table", function (): void {
                TextRenderer.setAdvancedAntiAliasingTable("DejaVu Sans", "regular", "dark", null);
            });
        }

        private function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": accepted");
            } catch (e: Error) {
                trace(what + ": " + e.errorID + " " + (e is TypeError ? "TypeError " : "") + e.message);
            }
        }
    }
}
