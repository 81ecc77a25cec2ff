// Date patterns read from over-long, over-precise and malformed texts, and
// dates out of the formatter's range: each gives its status, a refused
// pattern leaves the one before in place, and no format answers an empty
// text with noError. Each "formatted" line holds the pattern and what it
// made of one moment in UTC; globalization_date_names_check.py holds them
// to ICU's own formatting of the same pattern.
package {
    import vantel.display.Sprite;
    import vantel.globalization.DateTimeFormatter;

    public class Main extends Sprite {
        private var moment: Date = new Date(Date.UTC(2024, 6, 14, 9, 5, 3, 987));

        private function repeat(s: String, n: int): String {
            var out: String = "";
            for (var i: int = 0; i < n; i++) out += s;
            return out;
        }

        private function shown(p: String): String {
            return p.length > 24 ? p.substr(0, 12) + "...(" + p.length + " units)" : p;
        }

        public function Main() {
            var f: DateTimeFormatter = new DateTimeFormatter("en-US");
            var cases: Array = [
                ["fits, 255 units", "'" + repeat("x", 253) + "'"],
                ["over-long, 256 units", "'" + repeat("x", 254) + "'"],
                ["over-long, 100000 units", repeat("y", 100000)],
                ["an open quote at 254 units", "'" + repeat("x", 253)],
                ["an open quote at 255 units", "'" + repeat("x", 254)],
                ["over-precise seconds", "HH:mm:ssssssss"],
                ["over-precise weekday", repeat("E", 40)],
                ["over-precise year", "yyyyyyyyyy"],
                ["over-precise zone", "zzzzzzz ZZZZZ"],
                ["over-precise era and day of year", "GGG DDDDDD"],
                ["a letter no pattern has", "yyyy-MM-dd qq"],
                ["fractions of a second", "ss.SSS"],
                ["a lone quote", "'"],
                ["a doubled quote", "''"],
                ["only text", "'at' ' ' 'noon'"],
                ["letters of other scripts", "d \u00e9\u00e0 MMMM"],
                ["empty", ""]
            ];
            var before: String = "yyyy-MM-dd";
            for each (var c: Array in cases) {
                f.setDateTimePattern(before);
                f.setDateTimePattern(c[1]);
                var status: String = f.lastOperationStatus;
                var kept: String = f.getDateTimePattern();
                var text: String = f.formatUTC(moment);
                var formatStatus: String = f.lastOperationStatus;
                trace(c[0] + ": " + status + ", pattern " + (kept == before ? "kept" : shown(kept)) +
                      ", format \"" + shown(text) + "\" " + formatStatus +
                      (text == "" && formatStatus == "noError" && kept != "" ? " EMPTY WITH NO ERROR" : ""));
                if (status != "patternSyntaxError" && status != "bufferOverflowError" && kept.length < 40)
                    trace("formatted " + kept + " => " + text);
            }

            f.setDateTimePattern("yyyy-MM-dd HH:mm:ss");
            var dates: Array = [
                ["year 1601", Date.UTC(1601, 0, 1)],
                ["year 1600", Date.UTC(1600, 11, 31, 23, 59, 59)],
                ["year 30827", Date.UTC(30827, 11, 31, 23, 59, 59)],
                ["year 30828", Date.UTC(30828, 0, 1)],
                ["the last moment a date holds", 8.64e15],
                ["the first", -8.64e15],
                ["past the last", 8.64e15 + 1],
                ["NaN", NaN]
            ];
            for each (var d: Array in dates) {
                var out: String = f.formatUTC(new Date(d[1]));
                trace(d[0] + ": \"" + out + "\" " + f.lastOperationStatus);
            }
        }
    }
}
