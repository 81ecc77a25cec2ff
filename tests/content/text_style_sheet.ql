// StyleSheet from script: the CSS reader (selectors, declarations, comments,
// the refusals that keep a sheet unchanged), font-family lists and colours
// through transform, copies in and out of the sheet, lower-cased names.
package {
    import vantel.display.MovieClip;
    import vantel.text.StyleSheet;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        private static const FORMAT_NAMES: Array = ["font", "size", "color", "bold", "italic", "underline",
                                                    "align", "leftMargin", "rightMargin", "indent", "leading",
                                                    "kerning", "letterSpacing", "display"];

        public function Main() {
            var cases: Array = [
                ["one rule", "p { color: #FF0000; }"],
                ["two selectors", "H1,P{font-size:12px}"],
                ["space before colon and brace", "p { color : red }"],
                ["no terminator at the end", "p { color: red"],
                ["a line feed ends it", "p { color: red\n"],
                ["a comment first", "/* note */ p { margin-left: 4 }"],
                ["a rule repeated", "p { color: #111111; font-weight: bold } p { font-size: 9 }"],
                ["hyphens", "p { -moz-x: 1; text-indent-: 2; a--b: 3 }"],
                ["no colon", "p { color red }"],
                ["a bad separator", "p ; q { color: red }"],
                ["the text ends in a selector", "p { color: red } q"],
                ["empty", ""],
                ["an unclosed comment", "p { color: red } /* and then"]
            ];
            for each (var c: Array in cases) showParse(c[0], c[1]);
            var many: Array = [];
            for (var i: int = 0; i < 17; i++) many.push("s" + i);
            showParse("16 selectors", many.slice(0, 16).join(",") + " { color: red }");
            showParse("17 selectors", many.join(",") + " { color: red }");

            var sheet: StyleSheet = new StyleSheet();
            sheet.parseCSS("p { color: #00FF00 }");
            sheet.parseCSS("q { color: ");
            trace("rejected parseCSS keeps: " + sheet.styleNames.join(",") + " " + sheet.getStyle("p").color);
            sheet.parseCSS(null);
            trace("parseCSS(null) keeps: " + sheet.styleNames.join(","));

            var given: Object = {fontSize: "18px"};
            sheet.setStyle("Heading", given);
            var back: Object = sheet.getStyle("heading");
            trace("getStyle heading: fontSize " + back.fontSize + ", a copy " + (back != given) + ", names " +
                  sheet.styleNames.sort().join(","));
            given.fontSize = "30px";
            back.fontSize = "40px";
            trace("copies stay apart: " + sheet.getStyle("HEADING").fontSize);
            trace("getStyle of a missing name: " + sheet.getStyle("none"));
            sheet.setStyle("empty", null);
            trace("setStyle null: " + describe(sheet.getStyle("empty")));
            try {
                sheet.getStyle(null);
            } catch (e: Error) {
                trace("getStyle(null): " + e.errorID);
            }

            trace("transform {kerning true, bold, no decoration}: " +
                  format(sheet.transform({kerning: "true", fontWeight: "bold", textDecoration: "none"})));
            trace("transform {}: " + format(sheet.transform({})));
            trace("transform(null): " + sheet.transform(null));
            trace("fontSize 0: " + format(sheet.transform({fontSize: "0"})));
            trace("fontSize 12pt: " + format(sheet.transform({fontSize: "12pt"})));
            trace("kerning true as a Boolean: " + format(sheet.transform({kerning: true})));
            trace("all of them: " + format(sheet.transform({textAlign: "center", marginLeft: "5", marginRight: "6px",
                                                            leading: "2", letterSpacing: "1.5", display: "inline",
                                                            fontStyle: "italic", textIndent: "7",
                                                            textDecoration: "underline"})));
            try {
                sheet.transform({textAlign: "middle"});
            } catch (e: Error) {
                trace("textAlign middle: " + e.errorID);
            }

            for each (var family: String in ['Arial, "Times New Roman", sans-serif', '"Quoted" word, Other',
                                             'SERIF,mono', '  ', 'a,,b', '"Open']) {
                trace("fontFamily [" + family + "] -> " + sheet.transform({fontFamily: family}).font);
            }
            for each (var colour: String in ["#FF0000", "#1234567", "#12 ", "#abc", "red", "#12x", "#"]) {
                var f: TextFormat = sheet.transform({color: colour});
                trace("color [" + colour + "] -> 0x" + Number(f.color).toString(16).toUpperCase());
            }

            sheet.clear();
            trace("after clear: [" + sheet.styleNames.join(",") + "]");
        }

        private function showParse(what: String, css: String): void {
            var sheet: StyleSheet = new StyleSheet();
            sheet.setStyle("kept", {color: "#000001"});
            sheet.parseCSS(css);
            var names: Array = sheet.styleNames.sort();
            var shown: Array = [];
            for each (var name: String in names) shown.push(name + describe(sheet.getStyle(name)));
            trace(what + ": " + shown.join(" "));
        }

        private function describe(style: Object): String {
            var parts: Array = [];
            for (var p: String in style) parts.push("[" + p + "]=[" + style[p] + "]");
            return "{" + parts.sort().join(",") + "}";
        }

        private function format(f: TextFormat): String {
            var parts: Array = [];
            for each (var name: String in FORMAT_NAMES) if (f[name] != null) parts.push(name + "=" + f[name]);
            return parts.join(" ");
        }
    }
}
