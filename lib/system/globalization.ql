// The locale-sensitive classes of vantel.globalization: locale identifiers,
// collation and case conversion by the rules of a locale, date, number and
// currency formatting and parsing, and the
// enumerations of their names and statuses. The work is native
// (api/services/globalization); each constructor hands its arguments to the
// private native ctor.
package vantel.globalization {
    public final class CollatorMode {
        public static const SORTING: String = "sorting";
        public static const MATCHING: String = "matching";
    }

    public final class DateTimeNameContext {
        public static const FORMAT: String = "format";
        public static const STANDALONE: String = "standalone";
    }

    public final class DateTimeNameStyle {
        public static const FULL: String = "full";
        public static const LONG_ABBREVIATION: String = "longAbbreviation";
        public static const SHORT_ABBREVIATION: String = "shortAbbreviation";
    }

    public final class DateTimeStyle {
        public static const CUSTOM: String = "custom";
        public static const LONG: String = "long";
        public static const MEDIUM: String = "medium";
        public static const SHORT: String = "short";
        public static const NONE: String = "none";
    }

    public final class LastOperationStatus {
        public static const NO_ERROR: String = "noError";
        public static const USING_FALLBACK_WARNING: String = "usingFallbackWarning";
        public static const USING_DEFAULT_WARNING: String = "usingDefaultWarning";
        public static const PARSE_ERROR: String = "parseError";
        public static const UNSUPPORTED_ERROR: String = "unsupportedError";
        public static const ERROR_CODE_UNKNOWN: String = "errorCodeUnknown";
        public static const PATTERN_SYNTAX_ERROR: String = "patternSyntaxError";
        public static const MEMORY_ALLOCATION_ERROR: String = "memoryAllocationError";
        public static const ILLEGAL_ARGUMENT_ERROR: String = "illegalArgumentError";
        public static const BUFFER_OVERFLOW_ERROR: String = "bufferOverflowError";
        public static const INVALID_ATTR_VALUE: String = "invalidAttrValue";
        public static const NUMBER_OVERFLOW_ERROR: String = "numberOverflowError";
        public static const INVALID_CHAR_FOUND: String = "invalidCharFound";
        public static const TRUNCATED_CHAR_FOUND: String = "truncatedCharFound";
        public static const INDEX_OUT_OF_BOUNDS_ERROR: String = "indexOutOfBoundsError";
        public static const PLATFORM_API_FAILED: String = "platformAPIFailed";
        public static const UNEXPECTED_TOKEN: String = "unexpectedToken";
    }

    // The code point of each script's digit zero.
    public final class NationalDigitsType {
        public static const EUROPEAN: uint = 0x30;
        public static const ARABIC_INDIC: uint = 0x660;
        public static const EXTENDED_ARABIC_INDIC: uint = 0x6F0;
        public static const NKO: uint = 0x7C0;
        public static const DEVANAGARI: uint = 0x966;
        public static const BENGALI: uint = 0x9E6;
        public static const GURMUKHI: uint = 0xA66;
        public static const GUJARATI: uint = 0xAE6;
        public static const ORIYA: uint = 0xB66;
        public static const TAMIL: uint = 0xBE6;
        public static const TELUGU: uint = 0xC66;
        public static const KANNADA: uint = 0xCE6;
        public static const MALAYALAM: uint = 0xD66;
        public static const THAI: uint = 0xE50;
        public static const LAO: uint = 0xED0;
        public static const TIBETAN: uint = 0xF20;
        public static const MYANMAR: uint = 0x1040;
        public static const MYANMAR_SHAN: uint = 0x1090;
        public static const KHMER: uint = 0x17E0;
        public static const MONGOLIAN: uint = 0x1810;
        public static const LIMBU: uint = 0x1946;
        public static const NEW_TAI_LUE: uint = 0x19D0;
        public static const BALINESE: uint = 0x1B50;
        public static const SUNDANESE: uint = 0x1BB0;
        public static const LEPCHA: uint = 0x1C40;
        public static const OL_CHIKI: uint = 0x1C50;
        public static const VAI: uint = 0xA620;
        public static const SAURASHTRA: uint = 0xA8D0;
        public static const KAYAH_LI: uint = 0xA900;
        public static const CHAM: uint = 0xAA50;
        public static const FULL_WIDTH: uint = 0xFF10;
        public static const OSMANYA: uint = 0x104A0;
    }

    [native(cls="LocaleIDClass", instance="LocaleIDObject", methods="auto")]
    public final class LocaleID {
        public static const DEFAULT: String = "i-default";

        public function LocaleID(name: String) {
            ctor(name);
        }

        private native function ctor(name: String): void;
        public native function get name(): String;
        public native function getLanguage(): String;
        public native function getRegion(): String;
        public native function getScript(): String;
        public native function getVariant(): String;
        public native function getKeysAndValues(): Object;
        public native function get lastOperationStatus(): String;
        public native function isRightToLeft(): Boolean;
        public static native function determinePreferredLocales(want: Vector.<String>, have: Vector.<String>,
                                                                keyword: String = "userinterface"): Vector.<String>;
    }

    [native(cls="CollatorClass", instance="CollatorObject", methods="auto")]
    public final class Collator {
        public function Collator(requestedLocaleIDName: String, initialMode: String = "sorting") {
            ctor(requestedLocaleIDName, initialMode);
        }

        private native function ctor(requestedLocaleIDName: String, initialMode: String): void;
        public native function get ignoreCase(): Boolean;
        public native function set ignoreCase(value: Boolean): void;
        public native function get ignoreDiacritics(): Boolean;
        public native function set ignoreDiacritics(value: Boolean): void;
        public native function get ignoreKanaType(): Boolean;
        public native function set ignoreKanaType(value: Boolean): void;
        public native function get ignoreSymbols(): Boolean;
        public native function set ignoreSymbols(value: Boolean): void;
        public native function get ignoreCharacterWidth(): Boolean;
        public native function set ignoreCharacterWidth(value: Boolean): void;
        public native function get numericComparison(): Boolean;
        public native function set numericComparison(value: Boolean): void;
        public native function compare(string1: String, string2: String): int;
        public native function equals(string1: String, string2: String): Boolean;
        public native function get lastOperationStatus(): String;
        public native function get actualLocaleIDName(): String;
        public native function get requestedLocaleIDName(): String;
        public static native function getAvailableLocaleIDNames(): Vector.<String>;
    }

    [native(cls="StringToolsClass", instance="StringToolsObject", methods="auto")]
    public final class StringTools {
        public function StringTools(requestedLocaleIDName: String) {
            ctor(requestedLocaleIDName);
        }

        private native function ctor(requestedLocaleIDName: String): void;
        public native function toLowerCase(s: String): String;
        public native function toUpperCase(s: String): String;
        public native function get lastOperationStatus(): String;
        public native function get actualLocaleIDName(): String;
        public native function get requestedLocaleIDName(): String;
        public static native function getAvailableLocaleIDNames(): Vector.<String>;
    }

    [native(cls="DateTimeFormatterClass", instance="DateTimeFormatterObject", methods="auto")]
    public final class DateTimeFormatter {
        public function DateTimeFormatter(requestedLocaleIDName: String, dateStyle: String = "long",
                                          timeStyle: String = "long") {
            ctor(requestedLocaleIDName, dateStyle, timeStyle);
        }

        // In local time, and in UTC.
        public function format(dateTime: Date): String {
            return formatImplementation(dateTime, false);
        }
        public function formatUTC(dateTime: Date): String {
            return formatImplementation(dateTime, true);
        }

        private native function ctor(requestedLocaleIDName: String, dateStyle: String, timeStyle: String): void;
        private native function formatImplementation(dateTime: Date, utc: Boolean): String;
        public native function setDateTimeStyles(dateStyle: String, timeStyle: String): void;
        public native function getDateStyle(): String;
        public native function getTimeStyle(): String;
        public native function setDateTimePattern(pattern: String): void;
        public native function getDateTimePattern(): String;
        public native function getMonthNames(nameStyle: String = "full", context: String = "standalone"): Vector.<String>;
        public native function getWeekdayNames(nameStyle: String = "full", context: String = "standalone"): Vector.<String>;
        public native function getFirstWeekday(): int;
        public native function get lastOperationStatus(): String;
        public native function get actualLocaleIDName(): String;
        public native function get requestedLocaleIDName(): String;
        public static native function getAvailableLocaleIDNames(): Vector.<String>;
    }

    [native(cls="NumberFormatterClass", instance="NumberFormatterObject", methods="auto")]
    public final class NumberFormatter {
        public function NumberFormatter(requestedLocaleIDName: String) {
            ctor(requestedLocaleIDName);
        }

        private native function ctor(requestedLocaleIDName: String): void;
        public native function get fractionalDigits(): int;
        public native function set fractionalDigits(value: int): void;
        public native function get useGrouping(): Boolean;
        public native function set useGrouping(value: Boolean): void;
        public native function get groupingPattern(): String;
        public native function set groupingPattern(value: String): void;
        public native function get digitsType(): uint;
        public native function set digitsType(value: uint): void;
        public native function get decimalSeparator(): String;
        public native function set decimalSeparator(value: String): void;
        public native function get groupingSeparator(): String;
        public native function set groupingSeparator(value: String): void;
        public native function get negativeSymbol(): String;
        public native function set negativeSymbol(value: String): void;
        public native function get negativeNumberFormat(): uint;
        public native function set negativeNumberFormat(value: uint): void;
        public native function get leadingZero(): Boolean;
        public native function set leadingZero(value: Boolean): void;
        public native function get trailingZeros(): Boolean;
        public native function set trailingZeros(value: Boolean): void;
        public native function formatInt(value: int): String;
        public native function formatUint(value: uint): String;
        public native function formatNumber(value: Number): String;
        public native function parse(parseString: String): NumberParseResult;
        public native function parseNumber(parseString: String): Number;
        public native function get lastOperationStatus(): String;
        public native function get actualLocaleIDName(): String;
        public native function get requestedLocaleIDName(): String;
        public static native function getAvailableLocaleIDNames(): Vector.<String>;
    }

    [native(cls="CurrencyFormatterClass", instance="CurrencyFormatterObject", methods="auto")]
    public final class CurrencyFormatter {
        public function CurrencyFormatter(requestedLocaleIDName: String) {
            ctor(requestedLocaleIDName);
        }

        // With the currency symbol, or (the default) with the ISO code.
        public function format(value: Number, withCurrencySymbol: Boolean = false): String {
            return formatImplementation(value, withCurrencySymbol);
        }

        private native function ctor(requestedLocaleIDName: String): void;
        private native function formatImplementation(value: Number, withCurrencySymbol: Boolean): String;
        public native function get currencyISOCode(): String;
        public native function get currencySymbol(): String;
        public native function setCurrency(currencyISOCode: String, currencySymbol: String): void;
        public native function formattingWithCurrencySymbolIsSafe(requestedISOCode: String): Boolean;
        public native function parse(value: String): CurrencyParseResult;
        public native function get fractionalDigits(): int;
        public native function set fractionalDigits(value: int): void;
        public native function get useGrouping(): Boolean;
        public native function set useGrouping(value: Boolean): void;
        public native function get groupingPattern(): String;
        public native function set groupingPattern(value: String): void;
        public native function get decimalSeparator(): String;
        public native function set decimalSeparator(value: String): void;
        public native function get groupingSeparator(): String;
        public native function set groupingSeparator(value: String): void;
        public native function get negativeSymbol(): String;
        public native function set negativeSymbol(value: String): void;
        public native function get digitsType(): uint;
        public native function set digitsType(value: uint): void;
        public native function get negativeCurrencyFormat(): uint;
        public native function set negativeCurrencyFormat(value: uint): void;
        public native function get positiveCurrencyFormat(): uint;
        public native function set positiveCurrencyFormat(value: uint): void;
        public native function get leadingZero(): Boolean;
        public native function set leadingZero(value: Boolean): void;
        public native function get trailingZeros(): Boolean;
        public native function set trailingZeros(value: Boolean): void;
        public native function get lastOperationStatus(): String;
        public native function get actualLocaleIDName(): String;
        public native function get requestedLocaleIDName(): String;
        public static native function getAvailableLocaleIDNames(): Vector.<String>;
    }

    [native(cls="NumberParseResultClass", instance="NumberParseResultObject", methods="auto")]
    public final class NumberParseResult {
        public function NumberParseResult(value: Number = NaN, startIndex: int = 2147483647,
                                          endIndex: int = 2147483647) {
            ctor(value, startIndex, endIndex);
        }

        private native function ctor(value: Number, startIndex: int, endIndex: int): void;
        public native function get value(): Number;
        public native function get startIndex(): int;
        public native function get endIndex(): int;
    }

    [native(cls="CurrencyParseResultClass", instance="CurrencyParseResultObject", gc="exact", methods="auto")]
    public final class CurrencyParseResult {
        public function CurrencyParseResult(value: Number = NaN, symbol: String = "") {
            ctor(value, symbol);
        }

        private native function ctor(value: Number, symbol: String): void;
        public native function get value(): Number;
        public native function get currencyString(): String;
    }
}
