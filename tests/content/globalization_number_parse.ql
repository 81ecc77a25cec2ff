// Numbers and amounts read back: the number found inside other text with
// its extent, white space around a whole number, the negative layouts,
// a grouping separator that ends the number, digits of other scripts,
// currency texts and their layouts, the result classes' defaults, and
// every formatted output of the formatter read back to its value.
package {
    import vantel.display.Sprite;
    import vantel.globalization.CurrencyFormatter;
    import vantel.globalization.CurrencyParseResult;
    import vantel.globalization.NationalDigitsType;
    import vantel.globalization.NumberFormatter;
    import vantel.globalization.NumberParseResult;

    public class Main extends Sprite {
        public function Main() {
            var n: NumberFormatter = new NumberFormatter("en-US");
            n.negativeNumberFormat = 1;
            show(n, "abc -1,234.5 xyz");
            trace("parseNumber \" 42 \" " + n.parseNumber(" 42 ") + " " + n.lastOperationStatus);
            trace("parseNumber 42abc " + n.parseNumber("42abc") + " " + n.lastOperationStatus);
            trace("parseNumber \"\" " + n.parseNumber("") + " " + n.lastOperationStatus);
            show(n, "1,234");
            show(n, "1,");
            show(n, "no digits");
            show(n, "\u0661\u0662\u0663.\u0664");
            show(n, "\uFF14\uFF12\uFF0E\uFF15");
            show(n, "\u2212\u0037");
            n.negativeNumberFormat = 0;
            show(n, "(5)");
            show(n, "(5");
            show(n, "5)");
            n.negativeNumberFormat = 3;
            show(n, "12-");
            n.digitsType = NationalDigitsType.DEVANAGARI;
            show(n, "\u0967\u0968 and 34");
            // Long digit runs: the value correctly rounded, never NaN with
            // no error; past the largest Number, Infinity.
            var plain: NumberFormatter = new NumberFormatter("en-US");
            var ones: String = "0.";
            for (var i: int = 0; i < 400; i++) ones += "1";
            trace("400 fraction digits " + plain.parseNumber(ones) + " " + plain.lastOperationStatus);
            var big: String = "1";
            for (i = 0; i < 400; i++) big += "0";
            trace("401 integer digits " + plain.parseNumber(big) + " " + plain.lastOperationStatus);
            trace("17 digits " + plain.parseNumber("0.12345678901234567") + " " + plain.lastOperationStatus);
            var longName: String = "en-";
            while (longName.length < 210) longName += "x";
            var far: NumberFormatter = new NumberFormatter(longName);
            trace("a 210-byte locale name: " + far.lastOperationStatus + " " + far.requestedLocaleIDName.length);
            try {
                n.parse(null);
            } catch (e: TypeError) {
                trace("parse null: " + e.errorID);
            }

            var c: CurrencyFormatter = new CurrencyFormatter("en-US");
            c.negativeCurrencyFormat = 1;
            amount(c, "-$12.50");
            amount(c, "12.50");
            amount(c, "  $7  ");
            amount(c, "USD 1,000.25");
            amount(c, "$");
            c.negativeCurrencyFormat = 0;
            amount(c, "-$12.50");
            amount(c, "($12.50)");

            var empty: NumberParseResult = new NumberParseResult();
            trace("NumberParseResult() " + empty.value + " " + empty.startIndex + " " + empty.endIndex);
            var emptyAmount: CurrencyParseResult = new CurrencyParseResult();
            trace("CurrencyParseResult() " + emptyAmount.value + " \"" + emptyAmount.currencyString + "\"");
            try {
                new CurrencyParseResult(1, null);
            } catch (e: TypeError) {
                trace("CurrencyParseResult null symbol: " + e.errorID);
            }

            // Every formatted output reads back to its value.
            var values: Array = [0, 7, -7, 1234.5, -1234567.891, 0.125, 1e9];
            var same: Boolean = true;
            for each (var locale: String in ["en-US", "de-DE", "fr-FR", "ar-EG"]) {
                var f: NumberFormatter = new NumberFormatter(locale);
                for each (var v: Number in values) {
                    var text: String = f.formatNumber(v);
                    var back: Number = f.parseNumber(text);
                    if (back != v) {
                        same = false;
                        trace("not read back: " + locale + " " + v + " " + text + " " + back + " " + f.lastOperationStatus);
                    }
                }
                var cf: CurrencyFormatter = new CurrencyFormatter(locale);
                for each (var a: Number in [0, 7, -7, 1234.5, -1234.25]) {
                    for each (var withSymbol: Boolean in [true, false]) {
                        var at: String = cf.format(a, withSymbol);
                        var r: CurrencyParseResult = cf.parse(at);
                        if (r.value != a) {
                            same = false;
                            trace("amount not read back: " + locale + " " + a + " " + at + " " + r.value + " " + cf.lastOperationStatus);
                        }
                    }
                }
            }
            trace("every output read back: " + same);
        }

        private function show(n: NumberFormatter, text: String): void {
            var r: NumberParseResult = n.parse(text);
            trace("parse " + text + ": " + r.value + " from " + r.startIndex + " to " + r.endIndex + " " + n.lastOperationStatus);
        }

        private function amount(c: CurrencyFormatter, text: String): void {
            var r: CurrencyParseResult = c.parse(text);
            trace("currency " + text + ": " + r.value + " \"" + r.currencyString + "\" " + c.lastOperationStatus);
        }
    }
}
