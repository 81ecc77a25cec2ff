// Numbers and amounts formatted by a locale with their attributes: values
// outside an attribute's range refused with the old value kept, national
// digits, separators and grouping patterns checked, NaN, currency codes and
// symbols. Each "number" and "currency" line holds the locale, the
// attributes set and the value with what the formatter made of it;
// globalization_number_check.py formats the same values with ICU's own
// decimal format under the same attributes; globalization_symbols_check.py
// holds the "symbols" lines to Python babel's CLDR data.
package {
    import vantel.display.Sprite;
    import vantel.globalization.CurrencyFormatter;
    import vantel.globalization.NationalDigitsType;
    import vantel.globalization.NumberFormatter;

    public class Main extends Sprite {
        public function Main() {
            var n: NumberFormatter = new NumberFormatter("en-US");
            trace("en-US defaults: digits " + n.fractionalDigits + " grouping " + n.useGrouping + " pattern " + n.groupingPattern +
                  " decimal " + n.decimalSeparator + " grouping separator " + n.groupingSeparator + " minus " + n.negativeSymbol +
                  " negative format " + n.negativeNumberFormat + " zero " + n.digitsType + " leading " + n.leadingZero +
                  " trailing " + n.trailingZeros + " " + n.lastOperationStatus);
            n.fractionalDigits = 2;
            n.fractionalDigits = -1;
            trace("fractionalDigits -1: " + n.lastOperationStatus + ", kept " + n.fractionalDigits);
            n.negativeNumberFormat = 5;
            trace("negativeNumberFormat 5: " + n.lastOperationStatus + ", kept " + n.negativeNumberFormat);
            n.digitsType = NationalDigitsType.ARABIC_INDIC;
            trace("Arabic-Indic digits: " + n.formatInt(123) + " " + n.lastOperationStatus);
            n.digitsType = 0xD800;
            trace("digitsType 0xD800: " + n.lastOperationStatus + ", kept " + n.digitsType.toString(16));
            n.digitsType = NationalDigitsType.OSMANYA;
            var osmanya: String = n.formatInt(90);
            trace("Osmanya digits: " + osmanya.length + " units, first " + osmanya.charCodeAt(0).toString(16) + " " + osmanya.charCodeAt(1).toString(16));
            n.digitsType = NationalDigitsType.EUROPEAN;
            for each (var sep: String in ["", "abcd", ",", "::"]) {
                n.decimalSeparator = sep;
                trace("decimalSeparator \"" + sep + "\": " + n.lastOperationStatus + ", now " + n.decimalSeparator);
            }
            n.decimalSeparator = ".";
            for each (var pattern: String in ["3;2;*", "3", "3;", "12;3", "3;*;2", "*;3", "3;2;1;1;1", "3;0"]) {
                n.groupingPattern = pattern;
                trace("groupingPattern " + pattern + ": " + n.lastOperationStatus + ", now " + n.groupingPattern);
            }
            n.groupingPattern = "3;*";
            var status: String = n.lastOperationStatus;
            trace("NaN " + n.formatNumber(NaN) + " status kept " + (n.lastOperationStatus == status));
            try {
                n.decimalSeparator = null;
            } catch (e: TypeError) {
                trace("null separator: " + e.errorID);
            }

            var c: CurrencyFormatter = new CurrencyFormatter("en-US");
            trace("en-US currency: " + c.currencyISOCode + " " + c.currencySymbol + " safe USD " + c.formattingWithCurrencySymbolIsSafe("USD") +
                  " EUR " + c.formattingWithCurrencySymbolIsSafe("EUR") + " " + c.lastOperationStatus);
            trace("with the symbol " + c.format(1234.5, true) + ", then without " + c.format(1234.5));
            c.setCurrency("eur", "€");
            trace("setCurrency eur: " + c.lastOperationStatus + ", kept " + c.currencyISOCode + " " + c.currencySymbol);
            c.setCurrency("EUR", "€");
            trace("setCurrency EUR: " + c.lastOperationStatus + ", " + c.currencyISOCode + " " + c.currencySymbol + " " + c.format(-3.5, true));
            var india: CurrencyFormatter = new CurrencyFormatter("en-IN");
            india.negativeCurrencyFormat = 1;
            trace("en-IN negativeCurrencyFormat: " + india.lastOperationStatus + " " + india.actualLocaleIDName);

            // The locales' own separators and symbols (globalization_symbols_check.py
            // holds them to another reader of the CLDR's data).
            for each (var l: String in ["en-US", "de-DE", "fr-FR", "ja-JP", "hi-IN", "ru-RU", "es-ES", "ar-EG"]) {
                var sn: NumberFormatter = new NumberFormatter(l);
                var sc: CurrencyFormatter = new CurrencyFormatter(l);
                trace("symbols " + [sn.actualLocaleIDName, sn.digitsType, sn.decimalSeparator, sn.groupingSeparator,
                                    sn.negativeSymbol, sc.currencyISOCode, sc.currencySymbol].join("|"));
            }

            var values: Array = [0, 7, -7, 1234.5, -1234567.891, 0.125, 1e9];
            for each (var locale: String in ["en-US", "de-DE", "fr-FR", "ar-EG"]) {
                numbers(new NumberFormatter(locale), values, "defaults");
                var f: NumberFormatter = new NumberFormatter(locale);
                f.fractionalDigits = 3;
                f.trailingZeros = true;
                f.useGrouping = false;
                numbers(f, values, "digits=3;trailing=1;grouping=0");
                f = new NumberFormatter(locale);
                f.negativeNumberFormat = 0;
                f.leadingZero = false;
                f.groupingPattern = "3;2;*";
                numbers(f, values, "negative=0;leading=0;pattern=3;2;*");
                f = new NumberFormatter(locale);
                f.decimalSeparator = "_";
                f.groupingSeparator = "'";
                f.negativeSymbol = "~";
                numbers(f, values, "decimal=_;group=';minus=~");
                var cf: CurrencyFormatter = new CurrencyFormatter(locale);
                amounts(cf, values, "defaults");
                cf.negativeCurrencyFormat = 0;
                cf.positiveCurrencyFormat = 3;
                cf.fractionalDigits = 1;
                amounts(cf, values, "negativeCurrency=0;positiveCurrency=3;digits=1");
            }
        }

        private function numbers(f: NumberFormatter, values: Array, attributes: String): void {
            for each (var v: Number in values) {
                trace("number " + f.actualLocaleIDName + " " + attributes + " " + v + " => " + f.formatNumber(v));
                if (v == Math.floor(v) && Math.abs(v) < 2147483648)
                    trace("int " + f.actualLocaleIDName + " " + attributes + " " + v + " => " + f.formatInt(int(v)));
            }
        }

        private function amounts(f: CurrencyFormatter, values: Array, attributes: String): void {
            for each (var v: Number in values) {
                trace("currency " + f.actualLocaleIDName + " " + attributes + " symbol " + v + " => " + f.format(v, true));
                trace("currency " + f.actualLocaleIDName + " " + attributes + " code " + v + " => " + f.format(v));
            }
        }
    }
}
