// Comparison and case conversion by the rules of a locale: the two modes
// and the flags they set, the flags the platform has no option for stored
// with a warning, empty texts, numeric comparison, the mode checked by its
// exact text, case mapping that changes the length, and null arguments.
package {
    import vantel.display.Sprite;
    import vantel.globalization.Collator;
    import vantel.globalization.CollatorMode;
    import vantel.globalization.StringTools;

    public class Main extends Sprite {
        public function Main() {
            var m: Collator = new Collator("en", CollatorMode.MATCHING);
            trace("matching a/A " + m.compare("a", "A") + " " + m.lastOperationStatus + " equals " + m.equals("a", "A"));
            trace("matching flags " + flags(m));
            trace("matching cote/côté " + m.compare("cote", "côté") + ", ａｂｃ/abc " + m.compare("ａｂｃ", "abc"));
            var s: Collator = new Collator("en");
            trace("sorting flags " + flags(s) + " a/A " + s.compare("a", "A") + " A/a " + s.compare("A", "a") + " " + s.lastOperationStatus);
            trace("sorting cote/côté " + s.compare("cote", "côté") + " equals " + s.equals("a", "A"));

            s.ignoreSymbols = true;
            trace("ignoreSymbols " + s.ignoreSymbols + " " + s.lastOperationStatus);
            s.ignoreKanaType = true;
            trace("ignoreKanaType " + s.ignoreKanaType + " " + s.lastOperationStatus);
            s.ignoreCase = true;
            trace("ignoreCase " + s.ignoreCase + " " + s.lastOperationStatus + " a/A " + s.compare("a", "A"));
            s.ignoreCase = false;

            trace("empty/x " + s.compare("", "x") + " x/empty " + s.compare("x", "") + " empty/empty " + s.compare("", "") + " " + s.lastOperationStatus);
            trace("a10/a9 " + s.compare("a10", "a9"));
            s.numericComparison = true;
            trace("numeric a10/a9 " + s.compare("a10", "a9") + " a9/a10 " + s.compare("a9", "a10") + " " + s.numericComparison);

            for each (var mode: String in ["Sorting", "MATCHING", "other"]) {
                try {
                    new Collator("en", mode);
                    trace("mode " + mode + " accepted");
                } catch (e: ArgumentError) {
                    trace("mode " + mode + ": " + e.errorID + " " + e.message);
                }
            }
            for each (var arg: String in ["string1", "string2"]) {
                try {
                    s.compare(arg == "string1" ? null : "a", arg == "string2" ? null : "a");
                } catch (e: TypeError) {
                    trace("compare null " + arg + ": " + e.errorID + " " + e.message);
                }
            }
            try {
                new Collator(null);
            } catch (e: TypeError) {
                trace("null name: " + e.errorID + " " + e.message);
            }
            try {
                new Collator("en", null);
            } catch (e: TypeError) {
                trace("null mode: " + e.errorID + " " + e.message);
            }

            var de: StringTools = new StringTools("de-DE");
            var up: String = de.toUpperCase("straße");
            trace("de upper straße " + up + " " + up.length + " from 6 " + de.lastOperationStatus + " actual " + de.actualLocaleIDName);
            trace("de lower ÄRGER " + de.toLowerCase("ÄRGER") + ", empty \"" + de.toUpperCase("") + "\"");
            var tr: StringTools = new StringTools("tr-TR");
            trace("tr upper i " + tr.toUpperCase("i") + " lower I " + tr.toLowerCase("I") + "; en upper i " + new StringTools("en").toUpperCase("i"));
            trace("el upper " + new StringTools("el").toUpperCase("άλφα"));
            try {
                de.toLowerCase(null);
            } catch (e: TypeError) {
                trace("toLowerCase null: " + e.errorID + " " + e.message);
            }
            try {
                new StringTools(null);
            } catch (e: TypeError) {
                trace("StringTools null: " + e.errorID + " " + e.message);
            }
        }

        private function flags(c: Collator): String {
            return [c.ignoreCase, c.ignoreSymbols, c.ignoreKanaType, c.ignoreDiacritics, c.ignoreCharacterWidth,
                    c.numericComparison].join(",");
        }
    }
}
