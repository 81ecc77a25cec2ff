// Requested locales matched against the platform's: the default locale
// without a warning, a language no locale has falling back to the default
// with a warning, a region no locale has matched by language with a
// warning, keyword lists kept and the old calendar names rewritten; the
// ordering of preferred locales; the listing of available names.
package {
    import vantel.display.Sprite;
    import vantel.globalization.Collator;
    import vantel.globalization.LocaleID;
    import vantel.globalization.StringTools;

    public class Main extends Sprite {
        public function Main() {
            var current: Collator = new Collator(LocaleID.DEFAULT);
            trace("i-default: " + current.lastOperationStatus + " requested " + current.requestedLocaleIDName +
                  " actual named " + (current.actualLocaleIDName.length > 0));
            var unknown: Collator = new Collator("xx-YY");
            trace("xx-YY: " + unknown.lastOperationStatus + " actual is the current locale " +
                  (unknown.actualLocaleIDName == current.actualLocaleIDName));
            show("en-ZZ");
            show("en-US");
            show("fr");
            show("ja-JP@calendar=japanese");
            show("th-TH@calendar=thai-buddhist");
            show("ar-SA@calendar=arabic");
            show("de-DE@calendar=nosuchcalendar");
            var tools: StringTools = new StringTools("en-ZZ");
            trace("StringTools en-ZZ: " + tools.actualLocaleIDName + " " + tools.lastOperationStatus);

            trace("preferred: " + LocaleID.determinePreferredLocales(
                Vector.<String>(["fr-CA", "en"]), Vector.<String>(["en-US", "fr-FR", "de-DE", "fr-CA"])).join(","));
            trace("preferred, several of one language: " + LocaleID.determinePreferredLocales(
                Vector.<String>(["zh-TW", "en-GB"]),
                Vector.<String>(["en-US", "zh-CN", "zh-Hant-TW", "en-GB", "ja-JP"])).join(","));
            trace("empty want: " + LocaleID.determinePreferredLocales(new Vector.<String>(), Vector.<String>(["en"])).length);
            trace("empty have: " + LocaleID.determinePreferredLocales(Vector.<String>(["en"]), new Vector.<String>()).length);
            for each (var which: String in ["want", "have", "keyword"]) {
                try {
                    LocaleID.determinePreferredLocales(which == "want" ? null : Vector.<String>(["en"]),
                        which == "have" ? null : Vector.<String>(["en"]), which == "keyword" ? null : "userinterface");
                    trace("null " + which + " accepted");
                } catch (e: TypeError) {
                    trace("null " + which + ": " + e.errorID + " " + e.message);
                }
            }

            var names: Vector.<String> = Collator.getAvailableLocaleIDNames();
            var selfNamed: Boolean = true;
            for each (var n: String in names) {
                if (new LocaleID(n).name != n) selfNamed = false;
            }
            trace("available: fr " + (names.indexOf("fr") >= 0) + ", en " + (names.indexOf("en") >= 0) + ", de " +
                  (names.indexOf("de") >= 0) + ", fr-FR " + (names.indexOf("fr-FR") >= 0));
            trace("available: more than 300 " + (names.length > 300) + ", en-US " + (names.indexOf("en-US") >= 0) +
                  ", zh-Hant-TW " + (names.indexOf("zh-Hant-TW") >= 0) + ", each its own name " + selfNamed);
            trace("StringTools lists the same: " + (StringTools.getAvailableLocaleIDNames().join() == names.join()));
        }

        private function show(name: String): void {
            var c: Collator = new Collator(name);
            trace(name + ": actual " + c.actualLocaleIDName + " requested " + c.requestedLocaleIDName + " " +
                  c.lastOperationStatus);
        }
    }
}
