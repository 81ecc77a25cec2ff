// Word lists sorted by Collator in each mode (and with numeric comparison)
// for English, German, Swedish and Japanese. Each "order" line holds the
// locale, the mode, the numeric flag, the words and their sorted order;
// globalization_collation_check.py holds those lines to the platform
// library's own collation of the same words under the same options.
package {
    import vantel.display.Sprite;
    import vantel.globalization.Collator;
    import vantel.globalization.CollatorMode;

    public class Main extends Sprite {
        public function Main() {
            var latin: Array = ["peach", "Péché", "péché", "pêche", "apple", "Apple", "résumé", "resume", "Resume",
                                "a10", "a9", "a-b", "ab", "Zebra", "zebra", "ｚｅｂｒａ", "ﬁle", "file", "ǅemal"];
            sortAll("en", latin);
            sortAll("de", ["Äpfel", "Apfel", "apfel", "Zucker", "Öl", "Ofen", "Übel", "Ufer", "Straße", "Strasse",
                           "strasse", "Müller", "Mueller", "Muller"]);
            sortAll("sv", ["Ö", "O", "Å", "A", "Ä", "Z", "ö", "å", "ä", "z", "Ångström", "Angstrom", "Wahl", "Vahl",
                           "Ü", "Y"]);
            sortAll("ja", ["カタカナ", "かたかな", "ｶﾀｶﾅ", "漢字", "ひらがな", "ヒラガナ", "アイウ", "あいう", "ｱｲｳ",
                           "がっこう", "かっこう", "カッコウ", "abc", "ＡＢＣ", "一", "二", "十"]);
        }

        private function sortAll(locale: String, words: Array): void {
            for each (var mode: String in [CollatorMode.SORTING, CollatorMode.MATCHING]) {
                for each (var numeric: Boolean in [false, true]) {
                    var c: Collator = new Collator(locale, mode);
                    c.numericComparison = numeric;
                    trace("order " + c.actualLocaleIDName + " " + mode + " " + (numeric ? 1 : 0) + ": " +
                          words.join(" ") + " => " + stableSort(c, words).join(" "));
                }
            }
        }

        // Insertion sort: equal words keep their order.
        private function stableSort(c: Collator, words: Array): Array {
            var out: Array = [];
            for each (var w: String in words) {
                var i: int = out.length;
                while (i > 0 && c.compare(out[i - 1], w) > 0) i--;
                out.splice(i, 0, w);
            }
            return out;
        }
    }
}
