// Locale identifiers parsed, normalised and read back: case and separators
// put right, variants and keywords, the likely script and region of a
// language with the fallback warning, the writing direction, text that is
// no identifier of the grammar taken whole as the language, and the null
// name refused.
package {
    import vantel.display.Sprite;
    import vantel.globalization.LocaleID;

    public class Main extends Sprite {
        public function Main() {
            var id: LocaleID = new LocaleID("EN_us");
            trace("EN_us: " + id.name + " language " + id.getLanguage() + " region " + id.getRegion() + " " + id.lastOperationStatus);
            trace("zh-hant-tw: " + new LocaleID("zh-hant-tw").name);

            id = new LocaleID("sr-Latn-RS-ekavsk@Calendar=Gregorian,Numbers=latn");
            trace("serbian: " + id.name);
            trace("  variant " + id.getVariant() + " script " + id.getScript() + " region " + id.getRegion());
            var keys: Object = id.getKeysAndValues();
            var names: Array = [];
            for (var k: String in keys) names.push(k + "=" + keys[k]);
            names.sort();
            trace("  keywords " + names.join(" "));

            fallbacks("zh");
            fallbacks("zh-TW");
            fallbacks("zh-Hant");
            fallbacks("i-default");
            fallbacks("en-x-foo");
            fallbacks("ja-JP");

            for each (var name: String in ["ar-EG", "he", "mn-Mong", "en", "ur-PK", "fa"]) {
                var d: LocaleID = new LocaleID(name);
                trace("right to left " + name + ": " + d.isRightToLeft() + " " + d.lastOperationStatus);
            }
            trace("DEFAULT " + LocaleID.DEFAULT);
            try {
                new LocaleID(null);
                trace("null name accepted");
            } catch (e: TypeError) {
                trace("null name: " + e.errorID + " " + e.message);
            }
        }

        private function fallbacks(name: String): void {
            var id: LocaleID = new LocaleID(name);
            var line: String = name + ": name " + id.name + " language " + id.getLanguage();
            line += " script " + id.getScript() + " (" + id.lastOperationStatus + ")";
            line += " region " + id.getRegion() + " (" + id.lastOperationStatus + ")";
            line += " variant \"" + id.getVariant() + "\"";
            trace(line);
        }
    }
}
