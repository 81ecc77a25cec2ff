// Dates formatted by a locale's styles and by custom patterns: the style
// names checked, the custom pattern refused as a style, patterns cut to
// their letters' longest runs and closed, the years formatting refuses,
// local time against UTC, and the month and weekday names by style and
// context with the first day of the week. Each "names" line holds the
// locale, the list, the style, the context and the names;
// globalization_date_names_check.py holds them to ICU's own date symbols.
package {
    import vantel.display.Sprite;
    import vantel.globalization.DateTimeFormatter;
    import vantel.globalization.DateTimeNameContext;
    import vantel.globalization.DateTimeNameStyle;
    import vantel.globalization.DateTimeStyle;

    public class Main extends Sprite {
        public function Main() {
            try {
                new DateTimeFormatter("en-US", DateTimeStyle.CUSTOM);
                trace("custom style accepted");
            } catch (e: TypeError) {
                trace("custom in the constructor: " + e.errorID);
            }
            for each (var bad: String in ["Long", "full"]) {
                try {
                    new DateTimeFormatter("en-US", DateTimeStyle.LONG, bad);
                } catch (e: ArgumentError) {
                    trace("style " + bad + ": " + e.errorID);
                }
            }
            try {
                new DateTimeFormatter(null);
            } catch (e: TypeError) {
                trace("null name: " + e.errorID);
            }

            var f: DateTimeFormatter = new DateTimeFormatter("en-US");
            trace("defaults " + f.getDateStyle() + " " + f.getTimeStyle() + " " + f.lastOperationStatus + " actual " + f.actualLocaleIDName);
            f.setDateTimeStyles(DateTimeStyle.CUSTOM, DateTimeStyle.LONG);
            trace("setDateTimeStyles custom: " + f.lastOperationStatus + ", styles kept " + f.getDateStyle() + " " + f.getTimeStyle());
            f.setDateTimeStyles(DateTimeStyle.SHORT, DateTimeStyle.NONE);
            trace("short/none: " + f.getDateStyle() + " " + f.getTimeStyle() + " " + f.lastOperationStatus);
            try {
                f.setDateTimeStyles("medium", "huge");
            } catch (e: ArgumentError) {
                trace("setDateTimeStyles huge: " + e.errorID + ", styles " + f.getDateStyle() + " " + f.getTimeStyle());
            }

            for each (var p: String in ["y-M-d'T'H", "EEEEEE", "q", "'abc", "EEEEEE'x'", "yyyyyyy MMMMMM dd'EEEEEE'", "HH:mm 'o''clock'"]) {
                f.setDateTimePattern(p);
                var status: String = f.lastOperationStatus;
                trace("pattern " + p + " => " + f.getDateTimePattern() + " " + status + " date style " + f.getDateStyle());
            }

            f.setDateTimePattern("yyyy-MM-dd HH:mm:ss");
            var d: Date = new Date(2024, 6, 14, 9, 5, 3);
            var local: String = d.fullYear + "-" + two(d.month + 1) + "-" + two(d.date) + " " + two(d.hours) + ":" + two(d.minutes) + ":" + two(d.seconds);
            var utc: String = d.fullYearUTC + "-" + two(d.monthUTC + 1) + "-" + two(d.dateUTC) + " " + two(d.hoursUTC) + ":" + two(d.minutesUTC) + ":" + two(d.secondsUTC);
            var formatted: String = f.format(d);
            var formattedUTC: String = f.formatUTC(d);
            trace("format is local time " + (formatted == local) + ", formatUTC is UTC " + (formattedUTC == utc) + " " + f.lastOperationStatus);
            // The same moment in either zone: they differ by the zone alone.
            f.setDateTimePattern("yyyy-MM-dd HH:mm:ss Z");
            var shifted: Date = new Date(d.time + d.timezoneOffset * 60000);
            trace("formatUTC of the date is format of the date moved by its offset, zones apart: " +
                  (f.formatUTC(d).substr(0, 19) == f.format(shifted).substr(0, 19)) + " " + f.formatUTC(d).substr(20));
            trace("formatUTC " + f.formatUTC(new Date(Date.UTC(1999, 11, 31, 23, 59, 58))));
            trace("1601 " + f.formatUTC(new Date(Date.UTC(1601, 0, 1, 0, 0, 0))) + " " + f.lastOperationStatus);
            trace("1600 \"" + f.formatUTC(new Date(Date.UTC(1600, 5, 1))) + "\" " + f.lastOperationStatus);
            trace("invalid \"" + f.format(new Date(NaN)) + "\" " + f.lastOperationStatus);
            try {
                f.format(null);
            } catch (e: TypeError) {
                trace("format null: " + e.errorID);
            }
            var longStyle: DateTimeFormatter = new DateTimeFormatter("en-US", DateTimeStyle.LONG, DateTimeStyle.NONE);
            trace("long date " + longStyle.formatUTC(new Date(Date.UTC(2024, 6, 14, 12))) + ", pattern " + longStyle.getDateTimePattern());

            for each (var locale: String in ["en-US", "fr-FR", "de-DE", "ja-JP"]) {
                var n: DateTimeFormatter = new DateTimeFormatter(locale);
                trace("first weekday " + n.actualLocaleIDName + " " + n.getFirstWeekday());
                for each (var style: String in [DateTimeNameStyle.FULL, DateTimeNameStyle.LONG_ABBREVIATION, DateTimeNameStyle.SHORT_ABBREVIATION]) {
                    for each (var context: String in [DateTimeNameContext.FORMAT, DateTimeNameContext.STANDALONE]) {
                        trace("names " + n.actualLocaleIDName + " months " + style + " " + context + ": " + n.getMonthNames(style, context).join("|"));
                        trace("names " + n.actualLocaleIDName + " weekdays " + style + " " + context + ": " + n.getWeekdayNames(style, context).join("|"));
                    }
                }
            }
            try {
                f.getMonthNames(DateTimeNameStyle.FULL, "nominative");
            } catch (e: ArgumentError) {
                trace("context nominative: " + e.errorID);
            }
            try {
                f.getWeekdayNames("narrow");
            } catch (e: ArgumentError) {
                trace("style narrow: " + e.errorID);
            }
            trace("default names " + f.getMonthNames().length + " " + f.getWeekdayNames()[0]);
            trace("available: " + (DateTimeFormatter.getAvailableLocaleIDNames().length > 300));
        }

        private function two(v: Number): String {
            return v < 10 ? "0" + v : "" + v;
        }
    }
}
